/*
 * Validates a text by visiting its non-ASCII characters until one is ill-formed.
 */
#include "text/utf8.hpp"

namespace quorvane::text {

bool is_valid_utf8(std::string_view text) noexcept {
    return !visit_non_ascii(text, [](const Decoded& c, std::size_t) { return !c.well_formed(); });
}

}  // namespace quorvane::text
