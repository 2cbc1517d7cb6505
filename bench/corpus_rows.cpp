/*
 * Reads a whole command file into memory, cuts it at the line ends and restores the newlines
 * inside each command.
 */
#include "corpus_rows.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace bench {
namespace {

constexpr std::string_view kNewlineMark = "\xE2\x90\xA4";  // U+2424

std::string decode(std::string_view row) {
    std::string out;
    out.reserve(row.size());
    for (std::size_t i = 0; i < row.size();) {
        // Near the end of the row substr() returns fewer bytes than the mark and compares unequal,
        // so a cut-off mark is copied as it is.
        if (row.substr(i, kNewlineMark.size()) == kNewlineMark) {
            out.push_back('\n');
            i += kNewlineMark.size();
        } else {
            out.push_back(row[i++]);
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> read_rows(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    std::vector<std::string> rows;
    std::size_t start = 0;
    // An empty line gives an empty row, but a final newline adds none: "a\n\nb\n" yields "a", ""
    // and "b".
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        rows.push_back(decode(std::string_view(text).substr(start, end - start)));
        start = end + 1;
    }
    return rows;
}

}  // namespace bench
