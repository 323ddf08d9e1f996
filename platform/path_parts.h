#pragma once
// A path's folder and the name in it, as the file calls of an output's folder take them. A pure
// function; safe from any thread. Paths are in the file system's encoding, '/' separated.

#include <string>

namespace platform {

struct FolderAndName {
    std::string folder; // "." for a bare name, "/" for a name right below the root
    std::string name;   // what follows the last '/'
};

// Splits path at its last '/'.
FolderAndName splitFolderAndName(const std::string& path);

} // namespace platform
