// quorvane: classifies shell commands given as arguments or JSON lines,
// decides whether an agent may run them (quorvane decide), or answers an
// agent's pre-tool-use hook (quorvane hook).
#include <cstdio>
#include <exception>
#include <string_view>

#include "cli.hpp"

int main(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == "hook") return quorvane::cli::run_hook(argc - 1, argv + 1);
    try {
        if (argc >= 2 && std::string_view(argv[1]) == "decide") return quorvane::cli::run_decide(argc - 1, argv + 1);
        if (argc >= 2 && std::string_view(argv[1]) == "explain") return quorvane::cli::run_explain(argc - 1, argv + 1);
        if (argc >= 2 && std::string_view(argv[1]) == "scan") return quorvane::cli::run_scan(argc - 1, argv + 1);
        return quorvane::cli::run_classify(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quorvane: %s\n", quorvane::cli::printable_message(error.what()).c_str());
    } catch (...) {
        std::fputs("quorvane: internal error\n", stderr);
    }
    return quorvane::cli::kExitError;
}
