/*
 * Builds the toolkit's exception objects and maps each error code to its standard text. The Throw
 * helpers construct a dng_exception with the matching code. Those taking a C string pass null as
 * an empty text, and the constructor then puts the code's standard text in its place.
 * ThrowFileError leaves the text empty as well, so the message is the standard one while the errno
 * value is kept separately.
 */
#include "dng_exceptions.h"

dng_exception::dng_exception(dng_error_code code, std::string text, int systemError)
    : m_code(code), m_text(text.empty() ? std::string(dng_error_text(code)) : std::move(text)),
      m_systemError(systemError) {}

const char* dng_error_text(dng_error_code code) {
    switch (code) {
    case dng_error_none: return "No error";
    case dng_error_unknown: return "Unknown error";
    case dng_error_not_yet_implemented: return "Not yet implemented";
    case dng_error_silent: return "Silent error";
    case dng_error_user_canceled: return "User canceled";
    case dng_error_host_insufficient: return "Host insufficient";
    case dng_error_memory: return "Out of memory";
    case dng_error_bad_format: return "Bad format";
    case dng_error_matrix_math: return "Matrix math error";
    case dng_error_open_file: return "Could not open file";
    case dng_error_read_file: return "Could not read file";
    case dng_error_write_file: return "Could not write file";
    case dng_error_end_of_file: return "Unexpected end of file";
    case dng_error_file_is_damaged: return "File is damaged";
    case dng_error_image_too_big_dng: return "Image too big for DNG";
    case dng_error_image_too_big_tiff: return "Image too big for TIFF";
    case dng_error_unsupported_dng: return "Unsupported DNG version";
    }
    // This is reached for a number that is not one of the enumerators, for instance a value cast
    // from an integer.
    return "Unknown error";
}

void ThrowException(dng_error_code code, const std::string& text) {
    throw dng_exception(code, text);
}

// A null pointer cannot be used to construct a std::string, so it is mapped to an empty string,
// and that triggers the standard text. Example: ThrowBadFormat() gives "Bad format".
static std::string orEmpty(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

void ThrowProgramError(const char* text) { throw dng_exception(dng_error_unknown, orEmpty(text)); }
// An overflow carries the same code as a program error, and only the text tells the two apart.
void ThrowOverflow(const char* text) { throw dng_exception(dng_error_unknown, orEmpty(text)); }
void ThrowMemoryFull(const char* text) { throw dng_exception(dng_error_memory, orEmpty(text)); }
void ThrowBadFormat(const char* text) { throw dng_exception(dng_error_bad_format, orEmpty(text)); }
void ThrowEndOfFile() { throw dng_exception(dng_error_end_of_file); }
void ThrowOpenFile(const char* text) { throw dng_exception(dng_error_open_file, orEmpty(text)); }
void ThrowReadFile(const char* text) { throw dng_exception(dng_error_read_file, orEmpty(text)); }
void ThrowWriteFile(const char* text) { throw dng_exception(dng_error_write_file, orEmpty(text)); }
void ThrowFileError(dng_error_code code, int systemError) {
    throw dng_exception(code, std::string(), systemError);
}
void ThrowUserCanceled() { throw dng_exception(dng_error_user_canceled); }
