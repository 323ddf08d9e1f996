#include "platform/system_error_text.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <type_traits>

namespace platform {

namespace {

bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The system's own text of error, or empty when it has none.
std::string systemText(int error) {
    char buffer[256];
    // The GNU strerror_r returns its text (which may not be the buffer); the XSI one fills it.
    return [&](auto result) -> std::string {
        if constexpr (std::is_same_v<decltype(result), int>)
            return result == 0 ? std::string(buffer) : std::string();
        else
            return result != nullptr ? std::string(result) : std::string();
    }(strerror_r(error, buffer, sizeof buffer));
}

} // namespace

std::string systemErrorText(int error) {
    switch (error) {
    case 0:
        return std::string();
    case ENOENT:
        return "the file does not exist";
    case ENOTDIR:
        return "not a folder";
    case EISDIR:
        return "a folder, not a file";
    case EINVAL:
        return "invalid argument";
    case ENOSPC:
        return "no space left on the disk";
    case EDQUOT:
        return "the disk quota is used up";
    case EFBIG:
        // A file system's own limit (4 GiB on FAT) or the process's file-size limit.
        return "file too large for the disk or the file-size limit";
    case ENAMETOOLONG:
        return "the file name or its path is too long";
    case EROFS:
        return "the disk is read-only";
    case EACCES:
    case EPERM:
        return "permission denied";
    case EIO:
        return "input/output error on the disk";
    default:
        break;
    }
    const std::string text = systemText(error);
    return text.empty() ? "error " + std::to_string(error) : messageAsReason(text);
}

std::string nameErrorText(int error) {
    switch (error) {
    case ENOENT:
        // The folder was removed or renamed, or the disk takes no entry of this name (some
        // network shares answer a refused name so).
        return "the folder is gone or the name is not allowed";
    case EINVAL:
        // Creating or renaming fails so when the file system refuses a character of the name,
        // e.g. ':' '?' '*' on FAT and exFAT.
        return "name not allowed on this disk";
    case ENAMETOOLONG:
        return "file name too long for this disk";
    default:
        return systemErrorText(error);
    }
}

std::string messageAsReason(std::string message) {
    std::size_t begin = 0;
    while (begin < message.size() && isBlank(message[begin]))
        ++begin;
    message.erase(0, begin);
    while (!message.empty() && (message.back() == '.' || isBlank(message.back())))
        message.pop_back();
    if (message.size() > 1 && std::isupper(static_cast<unsigned char>(message[0])) &&
        std::islower(static_cast<unsigned char>(message[1])))
        message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
    return message;
}

} // namespace platform
