#pragma once
// KavorinSourceStream: a read-only dng_stream over the input a Kavorin object has open, so that
// the DNG toolkit parses the very bytes the raw library read, not a file opened again by path.
// Borrows the Kavorin object, which must keep its input open while the stream is read; one
// thread at a time, like the Kavorin object itself.

#include "dng/dng_stream.h"

class Kavorin;

class KavorinSourceStream : public dng_stream {
public:
    explicit KavorinSourceStream(Kavorin& source, std::uint32_t bufferSize = 8192);

protected:
    // Throw dng_error_read_file when no input is open, the read fails or the file has changed
    // since it was opened, and dng_error_end_of_file when the input ends before the range does.
    std::uint64_t DoGetLength() override;
    void DoRead(void* data, std::uint32_t count, std::uint64_t offset) override;

private:
    Kavorin& m_source;
};
