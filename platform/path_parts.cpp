/*
 * Splits a path at its last '/'; "a/b/" gives folder "a/b" and an empty name.
 */
#include "path_parts.h"

namespace platform {

FolderAndName splitFolderAndName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

} // namespace platform
