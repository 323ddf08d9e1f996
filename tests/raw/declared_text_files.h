#pragma once
// Small TIFF files whose Make is a hostile text (a line break, a terminal escape sequence, bytes
// that are no UTF-8, 200,000 characters), for the tests of how reasons quote what a file declares,
// and the checks that such a reason is one short, printable line.

#include "support/tiff_builder.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace rawtest {

struct DeclaredMakeCase {
    const char* name;
    std::string make;
};

inline void PrintTo(const DeclaredMakeCase& c, std::ostream* os) { *os << c.name; }

inline std::vector<DeclaredMakeCase> declaredMakeCases() {
    return {
        {"newline", "NI\nON CORPORATION"},
        {"escape_sequence", "\x1b[2J\x1b[31mRED\x1b[0m\r\t"},
        {"invalid_utf8", "Ca\xffnon \xc3\x28 \xe2\x82 \xed\xa0\x80"},
        {"c1_and_line_separator", "A\xc2\x9b" "31mB\xe2\x80\xa8" "C\xe2\x80\xae"},
        {"200000_characters", std::string(200000, 'M')},
    };
}

// A TIFF with IFD0 holding only its Make: not a raw format, so opening it fails with a reason
// that quotes the make.
inline std::vector<std::uint8_t> tiffWithMake(const std::string& make) {
    TiffBuilder builder;
    builder.ascii(0, 0x010F, make);
    return builder.build();
}

// Empty when text is one line of printable, valid UTF-8 of at most maxCharacters characters;
// else what is wrong with it.
inline std::string lineFault(const std::string& text, std::size_t maxCharacters) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3
                                           : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return "invalid UTF-8 at byte " + std::to_string(i);
        std::uint32_t c = length == 1 ? b : b & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return "invalid UTF-8 at byte " + std::to_string(i + k);
            c = (c << 6) | (next & 0x3Fu);
        }
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
            (c >= 0x202A && c <= 0x202E))
            return "control character " + std::to_string(c) + " at byte " + std::to_string(i);
        i += length;
        ++characters;
    }
    if (characters > maxCharacters)
        return std::to_string(characters) + " characters";
    return std::string();
}

} // namespace rawtest
