#pragma once
// The signal a process gets when it writes past its file-size limit (ulimit -f). Process-wide;
// safe from any thread.

namespace platform {

// Ignores SIGXFSZ for the whole process, so a write past the limit fails with EFBIG, which the
// writer reports for that one file, instead of ending the process. Only the first call acts.
void ignoreFileSizeSignal();

} // namespace platform
