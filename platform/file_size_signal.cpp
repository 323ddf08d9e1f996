/*
 * Sets SIGXFSZ to be ignored; std::call_once makes only the first call, from any thread, install
 * it.
 */
#include "file_size_signal.h"

#include <mutex>

#include <signal.h>

namespace platform {

void ignoreFileSizeSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        sigaction(SIGXFSZ, &action, nullptr);
    });
}

} // namespace platform
