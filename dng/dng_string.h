#pragma once
// dng_string: a text value of the DNG toolkit, always held as valid UTF-8 (an empty text is "not set").
// A plain value type: copyable, no shared state, not synchronised.

#include <cstddef>
#include <cstdint>
#include <string>

class dng_string {
public:
    dng_string() = default;
    explicit dng_string(const char* utf8) { Set(utf8); }

    // Stores text that should already be UTF-8; invalid byte sequences become U+FFFD.
    void Set(const char* utf8);
    void Set(const std::string& utf8) { Set_UTF8(utf8.data(), utf8.size()); }
    void Set_UTF8(const char* utf8) { Set(utf8); }
    void Set_UTF8(const char* bytes, std::size_t size);
    // Stores 7-bit text; any byte above 0x7F is replaced by '?'.
    void Set_ASCII(const char* ascii);
    // Stores text in the operating system's 8-bit encoding. Text that is valid UTF-8 (which
    // includes plain ASCII and the locale encoding of current systems) is kept as it is; any other
    // byte run is read as ISO 8859-1, the encoding older cameras and tools use for 8-bit names.
    // So no text is dropped and the stored value is always valid UTF-8.
    void Set_SystemEncoding(const char* text);
    void Set_SystemEncoding(const char* bytes, std::size_t size);

    // The UTF-8 text, never null.
    const char* Get() const { return m_text.c_str(); }
    const std::string& str() const { return m_text; }
    std::size_t Length() const { return m_text.size(); }
    bool IsEmpty() const { return m_text.empty(); }
    void Clear() { m_text.clear(); }
    // True when every character is 7-bit ASCII (so it fits a TIFF ASCII field as it is).
    bool IsASCII() const;
    // Removes trailing blanks (spaces, tabs, CR, LF), which cameras use to pad fixed-size fields.
    void TrimTrailingBlanks();

    bool operator==(const dng_string& other) const { return m_text == other.m_text; }
    bool operator!=(const dng_string& other) const { return m_text != other.m_text; }

private:
    std::string m_text;
};

namespace dng_detail {
// True when bytes[0, size) is well-formed UTF-8 (no overlong forms, no surrogates, <= U+10FFFF).
bool isValidUtf8(const char* bytes, std::size_t size);
} // namespace dng_detail
