/*
 * Keeps every dng_string in well-formed UTF-8. utf8SequenceLength checks one character at a time,
 * and isValidUtf8 walks a whole run with it. The setters keep valid input byte for byte and
 * rebuild anything else: Set_UTF8 puts U+FFFD in place of each bad byte, and Set_SystemEncoding
 * reads every byte as ISO 8859-1.
 */
#include "dng/dng_string.h"

#include <cstring>

namespace dng_detail {

namespace {

// Length of the well-formed UTF-8 sequence at bytes[i], or 0 when it is not well-formed.
std::size_t utf8SequenceLength(const unsigned char* bytes, std::size_t size, std::size_t i) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80)
        return 1;
    // The lead byte fixes the sequence length and its payload bits, e.g. lead 0xE2 gives length 3
    // and starting code 0x2.
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0; // continuation byte, overlong two-byte lead (C0, C1) or beyond U+10FFFF
    }
    // i is below size here, so the subtraction cannot wrap, and a sequence cut off by the end of
    // the run fails.
    if (length > size - i)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = bytes[i + k];
        // Each continuation byte must be 10xxxxxx and adds 6 bits, e.g. E2 82 AC builds 0x2, then
        // 0x82, then 0x20AC.
        if ((next & 0xC0u) != 0x80u)
            return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
    // Two-byte overlongs were already refused by the C0/C1 lead check, so only lengths 3 and 4 are
    // tested here; E0 80 80 gives code 0, below 0x800.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
        return 0; // overlong or out of range
    if (code >= 0xD800 && code <= 0xDFFF)
        return 0; // UTF-16 surrogates are not characters
    return length;
}

// Writes at most three bytes; callers here pass only U+FFFD or byte values below 0x100, e.g. 0xE9
// becomes C3 A9.
void appendCodePoint(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0u | (code >> 6)));
        out.push_back(static_cast<char>(0x80u | (code & 0x3Fu)));
    } else {
        out.push_back(static_cast<char>(0xE0u | (code >> 12)));
        out.push_back(static_cast<char>(0x80u | ((code >> 6) & 0x3Fu)));
        out.push_back(static_cast<char>(0x80u | (code & 0x3Fu)));
    }
}

} // namespace

bool isValidUtf8(const char* bytes, std::size_t size) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < size;) {
        const std::size_t length = utf8SequenceLength(data, size, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

} // namespace dng_detail

void dng_string::Set(const char* utf8) {
    if (utf8 == nullptr) {
        m_text.clear();
        return;
    }
    Set_UTF8(utf8, std::strlen(utf8));
}

void dng_string::Set_UTF8(const char* bytes, std::size_t size) {
    if (bytes == nullptr || size == 0) {
        m_text.clear();
        return;
    }
    // Valid input is kept exactly as given.
    if (dng_detail::isValidUtf8(bytes, size)) {
        m_text.assign(bytes, size);
        return;
    }
    std::string text;
    // Only a capacity hint; each replaced byte grows from one byte to three.
    text.reserve(size + 8);
    for (std::size_t i = 0; i < size;) {
        const std::size_t length = dng_detail::utf8SequenceLength(
            reinterpret_cast<const unsigned char*>(bytes), size, i);
        // Only the first byte is dropped and the scan resumes at the next one, so E2 82 41 yields
        // two U+FFFD and then 'A'.
        if (length == 0) {
            dng_detail::appendCodePoint(text, 0xFFFD);
            ++i;
        } else {
            text.append(bytes + i, length);
            i += length;
        }
    }
    m_text = std::move(text);
}

void dng_string::Set_ASCII(const char* ascii) {
    m_text.clear();
    if (ascii == nullptr)
        return;
    // Stops at the first NUL and keeps the byte count, one '?' per high byte.
    for (const char* p = ascii; *p != '\0'; ++p)
        m_text.push_back((static_cast<unsigned char>(*p) < 0x80) ? *p : '?');
}

void dng_string::Set_SystemEncoding(const char* text) {
    if (text == nullptr) {
        m_text.clear();
        return;
    }
    Set_SystemEncoding(text, std::strlen(text));
}

void dng_string::Set_SystemEncoding(const char* bytes, std::size_t size) {
    if (bytes == nullptr || size == 0) {
        m_text.clear();
        return;
    }
    if (dng_detail::isValidUtf8(bytes, size)) {
        m_text.assign(bytes, size);
        return;
    }
    // ISO 8859-1: every byte is the code point of the same value.
    std::string text;
    // Each byte becomes one or two UTF-8 bytes, since 0x80 to 0xFF encode in two.
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i)
        dng_detail::appendCodePoint(text, static_cast<unsigned char>(bytes[i]));
    m_text = std::move(text);
}

bool dng_string::IsASCII() const {
    for (char c : m_text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Only the end is trimmed; an all-blank text becomes empty, which means "not set".
void dng_string::TrimTrailingBlanks() {
    std::size_t end = m_text.size();
    while (end > 0 && (m_text[end - 1] == ' ' || m_text[end - 1] == '\t' ||
                       m_text[end - 1] == '\r' || m_text[end - 1] == '\n'))
        --end;
    m_text.resize(end);
}
