// Reading a TOML document (pyproject.toml, .cargo/config.toml,
// rust-toolchain.toml) into the dotted keys and values of its leaves.
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/config_entries.hpp"
#include "text/toml_mended.hpp"

namespace quorvane::text {
namespace {

// As deep as the rules reader allows: far deeper than any real file.
constexpr std::size_t kMaxDepth = 256;

std::string joined(const std::string& prefix, std::string_view key) {
    return prefix.empty() ? std::string(key) : prefix + "." + std::string(key);
}

// A leaf's value as text: strings as they are, other values as TOML prints
// them; an array's items joined by one space.
std::string leaf_text(const toml::node& node) {
    if (const toml::value<std::string>* text = node.as_string()) return text->get();
    if (const toml::array* items = node.as_array()) {
        std::string out;
        for (const toml::node& item : *items) {
            if (item.is_table()) continue;
            if (!out.empty()) out.push_back(' ');
            out.append(leaf_text(item));
        }
        return out;
    }
    if (const toml::value<bool>* flag = node.as_boolean()) return flag->get() ? "true" : "false";
    if (const toml::value<std::int64_t>* number = node.as_integer()) return std::to_string(number->get());
    return {};
}

void collect(const toml::table& table, const std::string& prefix, std::vector<ConfigEntry>& out) {
    for (const auto& [key, node] : table) {
        const std::string path = joined(prefix, key.str());
        if (const toml::table* inner = node.as_table()) {
            collect(*inner, path, out);
            continue;
        }
        if (const toml::array* items = node.as_array())
            for (const toml::node& item : *items)
                if (const toml::table* inner = item.as_table()) collect(*inner, path, out);
        out.push_back(ConfigEntry{path, leaf_text(node)});
    }
}

}  // namespace

std::optional<std::vector<ConfigEntry>> toml_entries(std::string_view text) {
    if (!toml_reader_can_take(text, kMaxDepth)) return std::nullopt;
    toml::table document;
    try {
        document = toml::parse(text);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::vector<ConfigEntry> out;
    collect(document, "", out);
    return out;
}

}  // namespace quorvane::text
