#pragma once
// dng_stream: a buffered, positioned byte stream with a byte order (big- or little-endian) for
// reading and writing TIFF structures. The base class reads a caller's memory run; subclasses
// (dng_memory_stream, dng_file_stream) supply other storage. One thread at a time per stream.

#include "dng_memory.h"

#include <cstdint>
#include <memory>
#include <vector>

class dng_abort_sniffer;

constexpr std::uint64_t kDNGStreamInvalidOffset = ~std::uint64_t(0);

class dng_stream {
public:
    static constexpr std::uint32_t kDefaultBufferSize = 64 * 1024;

    // A read-only stream over `count` bytes at `data` (not copied; they must outlive the
    // stream). `offsetInOriginalFile` is where byte 0 sits in a containing file, if anywhere.
    dng_stream(const void* data, std::uint32_t count,
               std::uint64_t offsetInOriginalFile = kDNGStreamInvalidOffset);
    virtual ~dng_stream();
    dng_stream(const dng_stream&) = delete;
    dng_stream& operator=(const dng_stream&) = delete;

    // Byte order of multi-byte numbers; a new stream is little-endian.
    void SetBigEndian(bool bigEndian = true) { m_bigEndian = bigEndian; }
    void SetLittleEndian(bool littleEndian = true) { m_bigEndian = !littleEndian; }
    bool BigEndian() const { return m_bigEndian; }
    bool LittleEndian() const { return !m_bigEndian; }

    dng_abort_sniffer* Sniffer() const { return m_sniffer; }

    // Bytes in the stream, including buffered bytes not yet written out.
    std::uint64_t Length();
    std::uint64_t Position() const { return m_position; }
    std::uint64_t OffsetInOriginalFile() const { return m_offsetInOriginalFile; }
    // Position in the containing file, or kDNGStreamInvalidOffset when there is none.
    std::uint64_t PositionInOriginalFile() const;

    void SetReadPosition(std::uint64_t offset) { m_position = offset; }
    void SetWritePosition(std::uint64_t offset) { m_position = offset; }
    void Skip(std::uint64_t delta);

    // Reads `count` bytes at the position; dng_error_end_of_file when fewer remain.
    void Get(void* data, std::uint32_t count);
    std::uint8_t Get_uint8();
    std::uint16_t Get_uint16();
    std::uint32_t Get_uint32();
    std::uint64_t Get_uint64();
    std::int8_t Get_int8() { return static_cast<std::int8_t>(Get_uint8()); }
    std::int16_t Get_int16() { return static_cast<std::int16_t>(Get_uint16()); }
    std::int32_t Get_int32() { return static_cast<std::int32_t>(Get_uint32()); }
    float Get_real32();
    double Get_real64();

    // Writes `count` bytes at the position, growing the stream as needed.
    void Put(const void* data, std::uint32_t count);
    void Put_uint8(std::uint8_t x);
    void Put_uint16(std::uint16_t x);
    void Put_uint32(std::uint32_t x);
    void Put_uint64(std::uint64_t x);
    void Put_int8(std::int8_t x) { Put_uint8(static_cast<std::uint8_t>(x)); }
    void Put_int16(std::int16_t x) { Put_uint16(static_cast<std::uint16_t>(x)); }
    void Put_int32(std::int32_t x) { Put_uint32(static_cast<std::uint32_t>(x)); }
    void Put_real32(float x);
    void Put_real64(double x);
    void PutZeros(std::uint64_t count);
    // Writes a zero byte when the position is odd (TIFF values start on word boundaries).
    void PadAlign2();
    void PadAlign4();

    // Writes buffered bytes out to the storage; dng_error_write_file on failure.
    void Flush();
    // Sets the length (truncating or zero-extending the storage).
    void SetLength(std::uint64_t length);

    // Copies `count` bytes from this stream's position to `dst`'s position.
    void CopyToStream(dng_stream& dst, std::uint64_t count);
    // The whole stream in one block.
    std::unique_ptr<dng_memory_block> AsMemoryBlock(dng_memory_allocator& allocator);

protected:
    dng_stream(dng_abort_sniffer* sniffer, std::uint32_t bufferSize,
               std::uint64_t offsetInOriginalFile = kDNGStreamInvalidOffset);

    // Storage operations; a subclass that only reads may leave the writing ones as they are
    // (they throw dng_error_write_file).
    virtual std::uint64_t DoGetLength();
    virtual void DoRead(void* data, std::uint32_t count, std::uint64_t offset);
    virtual void DoSetLength(std::uint64_t length);
    virtual void DoWrite(const void* data, std::uint32_t count, std::uint64_t offset);

private:
    void fillBuffer();
    void storageWrite(const void* data, std::uint32_t count, std::uint64_t offset);

    bool m_bigEndian = false;
    dng_abort_sniffer* m_sniffer = nullptr;
    std::uint64_t m_offsetInOriginalFile = kDNGStreamInvalidOffset;
    const std::uint8_t* m_memoryData = nullptr;
    std::uint32_t m_memoryCount = 0;
    bool m_readOnly = false;

    std::uint64_t m_position = 0;
    std::uint64_t m_length = 0;
    bool m_lengthKnown = false;

    // The buffer holds the bytes [m_bufferStart, m_bufferEnd) of the stream: read-ahead when
    // clean, bytes still to be written when dirty.
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_bufferStart = 0;
    std::uint64_t m_bufferEnd = 0;
    bool m_bufferDirty = false;
};
