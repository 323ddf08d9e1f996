#pragma once
// declaredText: a text that a file declares (its make, model, a tag's value) made safe to quote
// in a one-line message or a key=value line. The file may hold anything there: line breaks,
// terminal escape sequences, bytes that are no UTF-8, or a text of many kilobytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace raw {

// The most characters of a declared text that a message quotes, escapes included; a longer one
// is cut and ends in "…".
constexpr std::size_t kDeclaredTextLimit = 40;

// text as valid UTF-8 on one line: control characters become escapes ("\n", "\r", "\t", "\x1b";
// the C1 controls and the Unicode line, paragraph and direction marks "\u0085", "\u2028",
// "\u202e"...) and each byte that is not part of valid UTF-8 becomes "\xNN". When that comes to
// more than limit characters (0: no limit), it is cut before the character or escape that would
// pass the limit and "…" marks the cut; an escape is never cut in two.
std::string declaredText(std::string_view text, std::size_t limit = kDeclaredTextLimit);

} // namespace raw
