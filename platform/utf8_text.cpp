/*
 * Decodes UTF-8 one code point at a time, rejecting bad lead or continuation bytes, overlong
 * forms, surrogates and values above U+10FFFF. printableAscii walks a text with utf8Sequence: it
 * copies printable ASCII, turns other code points into characterEscape and turns undecodable bytes
 * into byteEscape. utf8Cut only steps back over continuation bytes.
 */
#include "utf8_text.h"

namespace platform {

namespace {

const char kHexDigits[] = "0123456789abcdef";

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

std::string hexEscape(char kind, std::uint32_t value, int digits) {
    std::string out = {'\\', kind};
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += kHexDigits[(value >> shift) & 0xF];
    return out;
}

} // namespace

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
    // Checked before any continuation byte is read, so a sequence cut short by the end of text
    // gives 0 rather than a read past it.
    if (text.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (!isContinuation(byte(i)))
            return 0;
        value = (value << 6) | (byte(i) & 0x3Fu);
    }
    // An overlong form decodes below smallest: C0 80 gives 0, which is under 0x80, so it is
    // rejected.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    codePoint = value;
    return length;
}

std::size_t utf8Cut(std::string_view text, std::size_t bytes) {
    if (bytes >= text.size())
        return text.size();
    // Backs up to the lead byte of a sequence that text[bytes] would split: for "é" (C3 A9), a cut
    // at 1 byte returns 0.
    while (bytes > 0 && isContinuation(static_cast<unsigned char>(text[bytes])))
        --bytes;
    return bytes;
}

std::string characterEscape(std::uint32_t c) {
    switch (c) {
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    case '\\':
        return "\\\\";
    default:
        break;
    }
    if (c < 0x80)
        return hexEscape('x', c, 2);
    if (c <= 0xFFFF)
        return hexEscape('u', c, 4);
    return hexEscape('U', c, 8);
}

std::string byteEscape(std::uint8_t b) { return hexEscape('x', b, 2); }

std::string printableAscii(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t c = 0;
        const std::size_t length = utf8Sequence(text, at, c);
        // Only the one bad byte is escaped, and decoding resumes at the next byte, so valid
        // characters after it survive.
        if (length == 0) {
            out += byteEscape(static_cast<std::uint8_t>(text[at]));
            ++at;
            continue;
        }
        // The backslash (0x5C) falls in this range and is copied unescaped; DEL (0x7F) becomes
        // "\x7f".
        if (c >= 0x20 && c <= 0x7E)
            out += static_cast<char>(c);
        else
            out += characterEscape(c);
        at += length;
    }
    return out;
}

bool isPrintableAscii(std::string_view text) {
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b > 0x7E)
            return false;
    }
    return true;
}

} // namespace platform
