#pragma once
// Replacements of the file-call table (platform/file_calls.h) that tests of the platform and of
// the engine share: a clock that runs ahead, so that leftover temporaries look old, and flushes
// that fail. Each puts the system's call back when it goes. One at a time of each kind.
// Test helper.

#include "platform/file_calls.h"

#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

namespace file_call_fakes {

// While it lives, the sweep's clock runs seconds ahead of the real one, so that every file looks
// that much older (younger, with a negative count): a change time cannot be set back, so this is
// how a test makes leftovers old.
class ClockAhead {
  public:
    explicit ClockAhead(long seconds) {
        s_seconds = seconds;
        platform::fileCalls().currentTime = [] { return std::time(nullptr) + s_seconds; };
    }
    ~ClockAhead() { platform::fileCalls().currentTime = platform::systemFileCalls().currentTime; }
    ClockAhead(const ClockAhead&) = delete;
    ClockAhead& operator=(const ClockAhead&) = delete;

  private:
    static inline long s_seconds = 0;
};

// Which flush a FailingSync replaces.
enum class Flush { File, Folder };

// While it lives, the first `count` flushes of its kind fail with error (all of them with
// kEvery); the later ones go to the call the table held before (the system's, or a test's
// recorder), which is put back when it goes. failures() counts the flushes that failed. With a
// log, each failure adds "sync file failed" or "sync folder failed" to it, so that a test that
// records the order of the other calls sees it in its place.
template <Flush kind> class FailingSync {
  public:
    static constexpr int kEvery = -1;

    explicit FailingSync(int error, int count = kEvery, std::vector<std::string>* log = nullptr) {
        s_error = error;
        s_left = count;
        s_failures = 0;
        s_log = log;
        int (*&entry)(int) = slot();
        s_next = entry;
        entry = [](int fd) { return step(fd); };
    }
    ~FailingSync() {
        slot() = s_next;
        s_log = nullptr;
    }
    FailingSync(const FailingSync&) = delete;
    FailingSync& operator=(const FailingSync&) = delete;

    int failures() const { return s_failures; }

  private:
    static int (*&slot())(int) {
        platform::FileCalls& calls = platform::fileCalls();
        return kind == Flush::File ? calls.syncFile : calls.syncFolder;
    }
    static int step(int fd) {
        if (s_left == 0)
            return s_next(fd);
        if (s_left > 0)
            --s_left;
        ++s_failures;
        if (s_log)
            s_log->push_back(kind == Flush::File ? "sync file failed" : "sync folder failed");
        errno = s_error;
        return -1;
    }

    static inline int s_error = 0;
    static inline int s_left = 0;
    static inline int s_failures = 0;
    static inline std::vector<std::string>* s_log = nullptr;
    static inline int (*s_next)(int) = nullptr;
};

} // namespace file_call_fakes
