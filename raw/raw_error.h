#pragma once
// RawError: the one exception type inside the raw library, with a kind that says what went wrong.
// Never leaves the library: Kavorin's operations catch it and keep its text in lastError().

#include <stdexcept>
#include <string>

namespace raw {

enum class RawErrorKind {
    Truncated,   // the data ends before a field or sample that must be there
    Corrupt,     // a value that cannot be right (bad table, impossible geometry)
    Unsupported, // a valid file this library does not decode
    TooLarge,    // a size beyond the caps that guard allocations
    Io           // the operating system refused to open or map the file
};

class RawError : public std::runtime_error {
public:
    RawError(RawErrorKind kind, const std::string& message)
        : std::runtime_error(message), m_kind(kind) {}
    RawErrorKind kind() const noexcept { return m_kind; }

private:
    RawErrorKind m_kind;
};

[[noreturn]] inline void throwTruncated(const std::string& message) {
    throw RawError(RawErrorKind::Truncated, message);
}
[[noreturn]] inline void throwCorrupt(const std::string& message) {
    throw RawError(RawErrorKind::Corrupt, message);
}
[[noreturn]] inline void throwUnsupported(const std::string& message) {
    throw RawError(RawErrorKind::Unsupported, message);
}
[[noreturn]] inline void throwTooLarge(const std::string& message) {
    throw RawError(RawErrorKind::TooLarge, message);
}

} // namespace raw
