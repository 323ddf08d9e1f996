#pragma once
// RafRawSection: the raw section of a Fujifilm RAF file (header offset +100) when it is a small
// TIFF whose IFD0 points with tag 0xF000 to a directory describing the samples. A plain value
// read from the file's bytes; parse() is pure.

#include "raw/io/byte_view.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace raw {

struct RafRawSection {
    std::uint32_t columns = 0, rows = 0; // 0xF001, 0xF002: the whole frame
    std::uint32_t bits = 0;              // 0xF003: bits per sample
    std::size_t stripOffset = 0;         // 0xF007, made absolute
    std::size_t stripSize = 0;           // 0xF008: bytes the strip claims
    std::vector<std::uint32_t> black;    // 0xF00A: black per position of a square tile

    static constexpr std::size_t kMaxBlackValues = 64;

    // Reads the section at sectionOffset. Nothing when it does not start with a TIFF header
    // (older bodies store bare samples there); RawError when the TIFF it starts is damaged.
    static std::optional<RafRawSection> parse(ByteView file, std::size_t sectionOffset);
};

} // namespace raw
