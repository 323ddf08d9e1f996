#pragma once
// UTF-8 text without Qt: reading one character, cutting a text at a character boundary, and the
// escapes that show a character or a stray byte on one printable line ("\n", "\x1b", "\u202e").
// Pure functions; safe on any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The length of the valid UTF-8 sequence at text[at] and its code point, or 0 when the bytes
// there are no valid sequence (a stray continuation byte, a sequence cut short, an overlong form,
// a surrogate, or a value above U+10FFFF). at must be below text.size().
std::size_t utf8Sequence(std::string_view text, std::size_t at, std::uint32_t& codePoint);

// The length of the longest start of text of at most bytes bytes that does not end inside a
// UTF-8 sequence.
std::size_t utf8Cut(std::string_view text, std::size_t bytes);

// The escape that stands for the character c: "\n", "\r", "\t", "\\" for the backslash itself,
// "\xNN" for the other characters below U+0080, "\uNNNN" up to U+FFFF and "\UNNNNNNNN" above,
// in lower-case hex digits.
std::string characterEscape(std::uint32_t c);

// The escape that stands for a byte that is not part of valid UTF-8: "\xNN".
std::string byteEscape(std::uint8_t b);

// text as printable ASCII (0x20 to 0x7E): every other character and every byte that is not
// part of valid UTF-8 become their escapes. A backslash stays as it is: printable texts that
// hold one (a camera's "C:\DCIM\..." description) are kept unchanged.
std::string printableAscii(std::string_view text);

// True when every byte of text is printable ASCII, so that printableAscii leaves it as it is.
bool isPrintableAscii(std::string_view text);

} // namespace platform
