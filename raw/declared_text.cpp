#include "raw/declared_text.h"

#include <cstdint>

namespace raw {

namespace {

const char kHexDigits[] = "0123456789abcdef";

// The length of the valid UTF-8 sequence at text[at] and its code point, or 0 when the bytes
// there are no valid sequence (a stray continuation byte, a sequence cut short, an overlong form,
// a surrogate, or a value above U+10FFFF).
std::size_t utf8Sequence(std::string_view text, std::size_t at, std::uint32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint32_t value = 0;
    std::uint32_t smallest = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1Fu;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0Fu;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07u;
        smallest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(i) & 0x3Fu);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    codePoint = value;
    return length;
}

// Characters that move the cursor, end a line or change the direction of what follows, in a
// terminal or a text widget: shown as escapes instead.
bool needsEscape(std::uint32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x200E && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

std::string escapeOf(std::uint32_t c) {
    switch (c) {
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        break;
    }
    if (c < 0x80)
        return std::string("\\x") + kHexDigits[c >> 4] + kHexDigits[c & 0xF];
    std::string out = "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kHexDigits[(c >> shift) & 0xF];
    return out;
}

} // namespace

std::string declaredText(std::string_view text, std::size_t limit) {
    std::string out;
    std::size_t characters = 0; // characters of out, an escape counting each of its letters
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t c = 0;
        const std::size_t length = utf8Sequence(text, at, c);
        std::string piece;
        if (length == 0) {
            const auto b = static_cast<std::uint8_t>(text[at]);
            piece = std::string("\\x") + kHexDigits[b >> 4] + kHexDigits[b & 0xF];
        } else if (needsEscape(c)) {
            piece = escapeOf(c);
        }
        const std::size_t width = piece.empty() ? 1 : piece.size();
        if (limit != 0 && characters + width > limit) {
            out += "\xE2\x80\xA6"; // "…"
            break;
        }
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
