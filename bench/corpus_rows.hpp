// Reading the command files of bench/ (corpus.txt, short.txt,
// pathological.txt): one command a line, a newline inside a command written
// as U+2424. The benchmarks and the tests that run over the corpus share it.
#pragma once

#include <string>
#include <vector>

namespace bench {

// Rows of a command file with the newline mark (U+2424) turned back into
// "\n". Throws std::runtime_error when the file cannot be read.
std::vector<std::string> read_rows(const std::string& path);

}  // namespace bench
