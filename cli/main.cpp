// quorvane: classifies shell commands given as arguments or JSON lines, or
// runs one of the subcommands of cli/subcommands.hpp (decide, explain, hook,
// scan, setup, doctor, rules).
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "cli.hpp"
#include "subcommands.hpp"

namespace {

// A first argument that looks like a misspelt subcommand is still classified
// as a command, with a note on standard error; never when "--" was given.
void note_near_subcommand(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') return;
    for (int i = 2; i < argc; ++i)
        if (std::string_view(argv[i]) == "--") return;
    const std::optional<std::string> meant = quorvane::cli::near_subcommand(argv[1]);
    if (!meant) return;
    std::fprintf(stderr, "quorvane: '%s' is not a subcommand; did you mean %s? (use -- to classify it)\n",
                 quorvane::cli::printable_message(argv[1], 60).c_str(), meant->c_str());
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quorvane::cli;
    const Subcommand* subcommand = argc >= 2 ? find_subcommand(argv[1]) : nullptr;
    // The hook answers every failure itself, with the exit status its
    // protocols read as a denial.
    if (subcommand != nullptr && subcommand->run == run_hook) return run_hook(argc - 1, argv + 1);
    try {
        if (subcommand != nullptr) return subcommand->run(argc - 1, argv + 1);
        note_near_subcommand(argc, argv);
        return run_classify(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quorvane: %s\n", printable_message(error.what()).c_str());
    } catch (...) {
        std::fputs("quorvane: internal error\n", stderr);
    }
    return kExitError;
}
