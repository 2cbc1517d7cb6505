// quorvane: prints the analysis of each argument as one line of JSON text.
#include <cstdio>
#include <exception>
#include <string>

#include "quorvane/analysis.hpp"
#include "quorvane/json.hpp"

int main(int argc, char** argv) {
    try {
        for (int i = 1; i < argc; ++i) {
            std::string line = quorvane::result_to_json(quorvane::analyze(argv[i], nullptr, nullptr));
            line.push_back('\n');
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvane: internal error: %s\n", e.what());
        return 3;
    }
    return 0;
}
