// The readers of the configuration files tools load from a project directory
// on arbitrary bytes: the first byte chooses the reader (git's configuration,
// INI, .npmrc, .yarnrc, top-level YAML, TOML, git's index), the rest is the
// file. A reader must not throw or crash, must give keys of the documented
// shape, and git's core.hooksPath must be the last such key of its entries.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invariants.hpp"
#include "policy/policy_detail.hpp"
#include "text/config_entries.hpp"

namespace {

using namespace quorvane;

void check_keys(std::string_view input, const std::vector<text::ConfigEntry>& entries, bool lower_case) {
    for (const text::ConfigEntry& entry : entries) {
        FUZZ_CHECK(entry.key.size() <= input.size(), input);
        FUZZ_CHECK(entry.value.size() <= input.size(), input);
        if (!lower_case) continue;
        // Sections and names are lower case (a subsection keeps its case).
        const std::size_t dot = entry.key.find('.');
        for (std::size_t k = 0; k < dot && k < entry.key.size(); ++k)
            FUZZ_CHECK(!(entry.key[k] >= 'A' && entry.key[k] <= 'Z'), input);
    }
}

// git's index read from a file of these bytes, with both object name sizes.
void check_index(std::string_view input, std::string_view bytes) {
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        return std::string(base && *base ? base : "/tmp") + "/quorvane-fuzz-index." + std::to_string(::getpid());
    }();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::perror("writing the index");
        std::abort();
    }
    for (const std::size_t hash_size : {std::size_t{20}, std::size_t{32}}) {
        const auto all = policy::git_index_entries(path, hash_size);
        const auto gitlinks = policy::git_index_entries(path, hash_size, policy::kGitlinkMode);
        FUZZ_CHECK(all.has_value() == gitlinks.has_value(), input);
        if (!all) continue;
        std::size_t links = 0;
        for (const policy::GitIndexEntry& entry : *all) links += entry.mode == policy::kGitlinkMode ? 1 : 0;
        FUZZ_CHECK(links == gitlinks->size(), input);
        FUZZ_CHECK(all->size() * 62 <= bytes.size(), input);
    }
    ::unlink(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view text = input.substr(1);
    switch (data[0] % 7) {
        case 0: {
            const std::vector<text::ConfigEntry> entries = policy::git_config_entries(text);
            check_keys(input, entries, true);
            std::optional<std::string> last;
            for (const text::ConfigEntry& entry : entries)
                if (entry.key == "core.hookspath") last = entry.value;
            FUZZ_CHECK(policy::hooks_path_value(text) == last, input);
            break;
        }
        case 1: check_keys(input, text::ini_entries(text), false); break;
        case 2: check_keys(input, text::ini_entries(text, true), false); break;
        case 3: check_keys(input, text::yarnrc_entries(text), false); break;
        case 4: check_keys(input, text::yaml_top_level_entries(text), false); break;
        case 5:
            if (const auto entries = text::toml_entries(text)) check_keys(input, *entries, false);
            break;
        case 6: check_index(input, text); break;
    }
    return 0;
}
