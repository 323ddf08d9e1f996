#pragma once
// systemErrorText: the one wording of a failed system call's errno, for every message of the
// program and its tools ("no space left on the disk", "permission denied"). Thread-safe.

#include <string>

namespace platform {

// The errno value in a photographer's words, lower-case and without a full stop; empty for 0.
// Values without a wording of their own get the system's text, its first letter lowered.
std::string systemErrorText(int error);

} // namespace platform
