// JSON with comments (JSONC, as editors' settings files write it), for the
// devcontainer and VS Code task readers: a tree whose strings keep where each
// of their characters stands in the file.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mapped_text.hpp"

namespace quorvane::scan {

struct JsonNode {
    enum class Type { Null, Boolean, Number, String, Array, Object };
    Type type = Type::Null;
    MappedText string;  // String: the value, mapped to the file
    std::vector<JsonNode> items;    // Array: the items; Object: the values, in file order
    std::vector<std::string> keys;  // Object: the key of each of items

    bool is_string() const noexcept { return type == Type::String; }
    // The value of a member, or null when the node is no object or has none.
    const JsonNode* member(std::string_view key) const noexcept;
};

// Reads JSON with // and /* */ comments and trailing commas; throws
// SourceError ("not valid JSON (line L, column C): ...").
JsonNode load_jsonc(std::string_view text);

}  // namespace quorvane::scan
