#pragma once
// dng_exception: the one error type of the DNG toolkit, carrying a numeric code and a text.
// Thrown by value, caught by reference; immutable and safe to copy across threads.

#include <cstdint>
#include <exception>
#include <string>

// Numeric error codes of the toolkit. Callers compare against these values.
enum dng_error_code : std::int32_t {
    dng_error_none = 0,
    dng_error_unknown = 100000,
    dng_error_not_yet_implemented = 100001,
    dng_error_silent = 100002,
    dng_error_user_canceled = 100003,
    dng_error_host_insufficient = 100004,
    dng_error_memory = 100005,
    dng_error_bad_format = 100006,
    dng_error_matrix_math = 100007,
    dng_error_open_file = 100008,
    dng_error_read_file = 100009,
    dng_error_write_file = 100010,
    dng_error_end_of_file = 100011,
    dng_error_file_is_damaged = 100012,
    dng_error_image_too_big_dng = 100013,
    dng_error_image_too_big_tiff = 100014,
    dng_error_unsupported_dng = 100015
};

class dng_exception : public std::exception {
public:
    // An empty text is replaced by the standard text of the code. systemError is the errno
    // value of a failed file operation (0: none), kept so that a caller can say why.
    explicit dng_exception(dng_error_code code, std::string text = std::string(),
                           int systemError = 0);

    dng_error_code ErrorCode() const noexcept { return m_code; }
    int SystemError() const noexcept { return m_systemError; }
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    dng_error_code m_code;
    std::string m_text;
    int m_systemError;
};

// The standard text of a code ("Out of memory" for dng_error_memory ...).
const char* dng_error_text(dng_error_code code);

// Throw helpers. ThrowProgramError carries code dng_error_unknown (100000) with the given text.
[[noreturn]] void ThrowException(dng_error_code code, const std::string& text = std::string());
[[noreturn]] void ThrowProgramError(const char* text);
[[noreturn]] void ThrowOverflow(const char* text);
[[noreturn]] void ThrowMemoryFull(const char* text = nullptr);
[[noreturn]] void ThrowBadFormat(const char* text = nullptr);
[[noreturn]] void ThrowEndOfFile();
[[noreturn]] void ThrowOpenFile(const char* text = nullptr);
[[noreturn]] void ThrowReadFile(const char* text = nullptr);
[[noreturn]] void ThrowWriteFile(const char* text = nullptr);
[[noreturn]] void ThrowUserCanceled();
// A failed file operation: the code's standard text, with the errno value it failed with.
[[noreturn]] void ThrowFileError(dng_error_code code, int systemError);
