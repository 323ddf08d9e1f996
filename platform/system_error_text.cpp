#include "platform/system_error_text.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <type_traits>

namespace platform {

std::string systemErrorText(int error) {
    switch (error) {
    case 0:
        return std::string();
    case ENOSPC:
        return "no space left on the disk";
    case EDQUOT:
        return "the disk quota is used up";
    case EFBIG:
        // A file system's own limit (4 GiB on FAT) or the process's file-size limit.
        return "file too large for the disk or the file-size limit";
    case EINVAL:
        // Opening or renaming fails so when the file system refuses a character of the name,
        // e.g. ':' '?' '*' on FAT and exFAT.
        return "name not allowed on this disk";
    case ENAMETOOLONG:
        return "file name too long for this disk";
    case EROFS:
        return "the disk is read-only";
    case EACCES:
    case EPERM:
        return "permission denied";
    case ENOENT:
        return "the folder is gone or the name is not allowed";
    case EIO:
        return "input/output error on the disk";
    default:
        break;
    }
    char buffer[256];
    // The GNU strerror_r returns its text (which may not be the buffer); the XSI one fills it.
    const auto text = [&](auto result) -> std::string {
        if constexpr (std::is_same_v<decltype(result), int>)
            return result == 0 ? std::string(buffer) : std::string();
        else
            return result != nullptr ? std::string(result) : std::string();
    }(strerror_r(error, buffer, sizeof buffer));
    std::string reason = text.empty() ? "error " + std::to_string(error) : text;
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' '))
        reason.pop_back();
    // Keep acronyms as they are; only a capitalised word is lowered.
    if (reason.size() > 1 && std::isupper(static_cast<unsigned char>(reason[0])) &&
        std::islower(static_cast<unsigned char>(reason[1])))
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return reason;
}

} // namespace platform
