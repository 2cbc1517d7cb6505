// quorvane: classifies shell commands given as arguments or JSON lines, or
// runs one of the subcommands of cli/subcommands.hpp (decide, explain, hook,
// scan, setup, doctor, rules).
#include <cstdio>
#include <exception>
#include <string_view>

#include "cli.hpp"
#include "subcommands.hpp"

int main(int argc, char** argv) {
    using namespace quorvane::cli;
    const Subcommand* subcommand = argc >= 2 ? find_subcommand(argv[1]) : nullptr;
    // The hook answers every failure itself, with the exit status its
    // protocols read as a denial.
    if (subcommand != nullptr && subcommand->run == run_hook) return run_hook(argc - 1, argv + 1);
    try {
        if (subcommand != nullptr) return subcommand->run(argc - 1, argv + 1);
        return run_classify(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quorvane: %s\n", printable_message(error.what()).c_str());
    } catch (...) {
        std::fputs("quorvane: internal error\n", stderr);
    }
    return kExitError;
}
