/*
 * Reads dcraw's binary PGM raw dump through a shell pipe and compares it with a decoded frame.
 * parsePgm turns PGM bytes into an Image16, dcrawRawDump runs dcraw and passes its output to
 * parsePgm, and findInside searches small offsets for a placement where the reference matches the
 * frame exactly.
 */
#include "dcraw_reference.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace synth {

Image16 parsePgm(const std::vector<uint8_t>& bytes) {
    size_t pos = 0;
    // Skips whitespace, then reads up to the next whitespace. At the end of the input it returns
    // an empty string, which std::stoul rejects by throwing.
    auto token = [&]() {
        while (pos < bytes.size() && (bytes[pos] == ' ' || bytes[pos] == '\n' || bytes[pos] == '\r' || bytes[pos] == '\t')) ++pos;
        std::string t;
        while (pos < bytes.size() && !(bytes[pos] == ' ' || bytes[pos] == '\n' || bytes[pos] == '\r' || bytes[pos] == '\t'))
            t.push_back(static_cast<char>(bytes[pos++]));
        return t;
    };
    if (token() != "P5") throw std::runtime_error("parsePgm: not a binary PGM");
    Image16 img;
    img.width = static_cast<unsigned>(std::stoul(token()));
    img.height = static_cast<unsigned>(std::stoul(token()));
    const unsigned maxval = static_cast<unsigned>(std::stoul(token()));
    // Exactly one whitespace byte follows maxval, so skipping more could swallow a first sample
    // byte that looks like whitespace.
    ++pos; // the single whitespace after maxval
    const size_t n = static_cast<size_t>(img.width) * img.height;
    // A maxval above 255 means two bytes per sample, with the high byte first.
    const size_t bps = maxval > 255 ? 2 : 1;
    if (bytes.size() < pos + n * bps) throw std::runtime_error("parsePgm: short data");
    img.samples.resize(n);
    for (size_t i = 0; i < n; ++i)
        img.samples[i] = bps == 2 ? static_cast<uint16_t>(bytes[pos + 2 * i] << 8 | bytes[pos + 2 * i + 1])
                                  : bytes[pos + i];
    return img;
}

bool dcrawAvailable() {
    // command -v exits with 0 only when the shell finds dcraw on the path.
    return std::system("command -v dcraw >/dev/null 2>&1") == 0;
}

Image16 dcrawRawDump(const std::string& path) {
    // stderr is discarded, so only the PGM reaches the pipe.
    const std::string cmd = "dcraw -D -4 -c '" + path + "' 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return {};
    std::vector<uint8_t> out;
    uint8_t buffer[1 << 16];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + got);
    pclose(pipe);
    // No output gives an empty image instead of a parse exception.
    if (out.empty()) return {};
    return parsePgm(out);
}

Placement findInside(const Image16& outer, const Image16& inner, unsigned maxShift) {
    Placement best;
    if (inner.width == 0 || inner.width > outer.width || inner.height > outer.height) {
        // A maximal mismatch count marks a comparison that cannot be made at all.
        best.mismatches = static_cast<size_t>(-1);
        best.firstMismatch = "reference larger than the frame or empty";
        return best;
    }
    // Offsets are limited both by maxShift and by how much larger outer is than inner.
    for (unsigned top = 0; top <= std::min(maxShift, outer.height - inner.height); ++top) {
        for (unsigned left = 0; left <= std::min(maxShift, outer.width - inner.width); ++left) {
            size_t bad = 0;
            std::string first;
            // At any offset other than (0, 0), scanning stops at the first mismatch. At (0, 0)
            // every row is compared, so the full count can be reported.
            for (unsigned r = 0; r < inner.height && (bad == 0 || (top == 0 && left == 0)); ++r) {
                const uint16_t* a = &outer.samples[static_cast<size_t>(r + top) * outer.width + left];
                const uint16_t* b = &inner.samples[static_cast<size_t>(r) * inner.width];
                for (unsigned c = 0; c < inner.width; ++c) {
                    if (a[c] != b[c]) {
                        if (bad++ == 0) {
                            std::ostringstream s;
                            s << "row " << r << " col " << c << ": ours " << a[c] << ", reference " << b[c];
                            first = s.str();
                        }
                    }
                }
            }
            // A failed search reports the (0, 0) statistics.
            if (top == 0 && left == 0) {
                best.mismatches = bad;
                best.firstMismatch = first;
            }
            // The first exact match in row-major order wins, meaning the smallest top and then the
            // smallest left.
            if (bad == 0) {
                best.found = true;
                best.left = left;
                best.top = top;
                best.mismatches = 0;
                best.firstMismatch.clear();
                return best;
            }
        }
    }
    return best;
}

} // namespace synth
