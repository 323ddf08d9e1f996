#include "raw/declared_text.h"

#include "platform/utf8_text.h"
#include "raw/combining_marks.h"

#include <cstdint>

namespace raw {

namespace {

// Characters that move the cursor, end a line or change the direction of what follows, in a
// terminal or a text widget, and the backslash that starts every escape: shown as escapes
// instead, so that no two different texts read the same.
bool needsEscape(std::uint32_t c) {
    return c < 0x20 || c == '\\' || (c >= 0x7F && c <= 0x9F) || c == 0x061C ||
           c == 0x2028 || c == 0x2029 || (c >= 0x200E && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

std::string declaredText(std::string_view text, std::size_t limit) {
    std::string out;
    std::size_t characters = 0; // characters of out, an escape counting each of its letters
    // Where the character that the following combining marks belong to starts in out: a cut
    // before one of those marks goes there instead, so that no mark loses its letter.
    std::size_t baseStart = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t c = 0;
        const std::size_t length = platform::utf8Sequence(text, at, c);
        std::string piece;
        if (length == 0)
            piece = platform::byteEscape(static_cast<std::uint8_t>(text[at]));
        else if (needsEscape(c))
            piece = platform::characterEscape(c);
        const bool mark = length != 0 && piece.empty() && isCombiningMark(c);
        const std::size_t width = piece.empty() ? 1 : piece.size();
        if (limit != 0 && characters + width > limit) {
            if (mark)
                out.resize(baseStart);
            out += "\xE2\x80\xA6"; // "…"
            break;
        }
        if (!mark)
            baseStart = out.size();
        if (piece.empty())
            out.append(text.substr(at, length));
        else
            out += piece;
        characters += width;
        at += length == 0 ? 1 : length;
    }
    return out;
}

} // namespace raw
