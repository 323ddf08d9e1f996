// Fuzz target for the chunked source reader: the input's front chooses the chunk size, whether the
// bytes come through a file descriptor or from memory, and a list of reads; the rest is the file
// image. Every read (views, streams, copies, before and after the whole-file read) must equal the
// image's bytes or fail as out of range, and pointers handed out earlier must keep their bytes.
//
// Layout: [0] flags (bit 0: through a descriptor), [1..2] chunk size - 1 (little-endian),
// [3] read count n (at most 64), then n reads of 5 bytes (kind, offset u16, size u16, a size
// of at most 64 chunks), then the image.

#include "raw/io/byte_stream.h"
#include "raw/io/source_reader.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// A descriptor holding the image, opened again by path as a file is; -1 when none can be made.
int imageDescriptor(const std::uint8_t* image, std::size_t size) {
    const int fd = ::memfd_create("source_reader_fuzz", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, image + done, size - done);
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return fd;
}

struct Kept {
    const std::uint8_t* pointer;
    std::size_t offset, size;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    const bool throughFile = (data[0] & 1) != 0;
    const std::size_t chunk = std::size_t(data[1] | (data[2] << 8)) + 1;
    const std::size_t reads = data[3] % 65;
    const std::size_t header = 4 + reads * 5;
    if (size < header)
        return 0;
    const std::uint8_t* image = data + header;
    const std::size_t imageSize = size - header;

    raw::SourceReader::setChunkSizeForTesting(chunk);
    raw::SourceReader source;
    int fd = -1;
    if (throughFile)
        fd = imageDescriptor(image, imageSize);
    if (fd >= 0)
        source.openFile("/proc/self/fd/" + std::to_string(fd));
    else
        source.openMemory(std::vector<std::uint8_t>(image, image + imageSize));
    raw::SourceReader::setChunkSizeForTesting(0);
    check(source.size() == imageSize);

    raw::ReadBuffer buffer;
    std::vector<Kept> kept;
    const raw::ByteView whole = source.view();
    for (std::size_t i = 0; i < reads; ++i) {
        const std::uint8_t* op = data + 4 + i * 5;
        const std::size_t offset = std::size_t(op[1] | (op[2] << 8)) % (imageSize + 2);
        // At most 64 chunks per read: tiny chunks make a read per chunk, and a run must stay fast.
        const std::size_t length = std::size_t(op[3] | (op[4] << 8)) % (std::min(imageSize, 64 * chunk) + 2);
        const bool inside = whole.contains(offset, length);
        try {
            switch (op[0] % 6) {
            case 0: {
                const std::uint8_t* p = whole.bytes(offset, length);
                check(inside && std::memcmp(p, image + offset, length) == 0);
                kept.push_back({p, offset, length});
                break;
            }
            case 1: {
                const raw::ByteView view = whole.sub(offset, length);
                check(inside);
                const std::uint8_t* p = view.data();
                check(std::memcmp(p, image + offset, length) == 0);
                kept.push_back({p, offset, length});
                break;
            }
            case 2: {
                raw::ByteStream stream(whole, (op[0] & 8) != 0 ? raw::ByteOrder::Big : raw::ByteOrder::Little);
                stream.seek(offset);
                const std::uint32_t value = stream.getU32();
                check(offset + 4 <= imageSize && value == raw::loadU32(image + offset, stream.order()));
                break;
            }
            case 3: {
                std::vector<std::uint8_t> out(length + 1);
                const std::size_t count = source.copy(offset, out.data(), out.size());
                const std::size_t expected = offset >= imageSize ? 0 : std::min(out.size(), imageSize - offset);
                check(count == expected && std::memcmp(out.data(), image + offset, count) == 0);
                break;
            }
            case 4:
                check(whole.at(offset) == image[offset] && offset < imageSize);
                break;
            default:
                source.loadWhole(buffer, UINT64_MAX);
                check(source.isWhole());
                break;
            }
        } catch (const raw::RawError& e) {
            // Only a range outside the image may fail, and only as out of range.
            check(e.kind() == raw::RawErrorKind::Truncated);
            check(op[0] % 6 == 2 ? offset + 4 > imageSize : op[0] % 6 == 4 ? offset >= imageSize : !inside);
        }
    }
    for (const Kept& k : kept)
        check(std::memcmp(k.pointer, image + k.offset, k.size) == 0);
    source.close();
    if (fd >= 0)
        ::close(fd);
    return 0;
}
