#pragma once
// Builds hostile copies of real camera files whose one directory entry claims a value of
// gigabytes: the sample is copied into a temporary file, the entry's count is raised and the file
// is extended sparsely (ftruncate) so the claimed value lies inside it, without writing the
// gigabytes. runInChild runs a step in a forked child and reports its text and the child's peak
// resident memory, so that peaks of separate cases do not add up.

#include "support/samples.h"
#include "synth/tiff_edit.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rawtest {

// The peak a classification may reach. Under the address sanitizer, its shadow memory and the
// quarantine of freed blocks add tens of megabytes, so the bound there only tells a bounded
// reader (about 100 MiB) from one that allocates what the header claims (gigabytes).
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t kPeakLimitKiB = 512 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::uint64_t kPeakLimitKiB = 512 * 1024;
#else
constexpr std::uint64_t kPeakLimitKiB = 64 * 1024;
#endif
#else
constexpr std::uint64_t kPeakLimitKiB = 64 * 1024;
#endif

constexpr std::uint64_t kSparseFileBytes = std::uint64_t(1536) << 20; // 1.5 GiB
constexpr std::uint64_t kClaimedValueBytes = std::uint64_t(1400) << 20;

// Bytes of one value of a TIFF type (1 for the byte types and unknown ones).
inline std::uint32_t tiffTypeBytes(std::uint16_t type) {
    switch (type) {
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    default: return 1;
    }
}

// Writes bytes to path, then extends the file to kSparseFileBytes without writing the rest.
inline bool writeSparse(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return false;
    }
    return ::truncate(path.c_str(), static_cast<off_t>(kSparseFileBytes)) == 0;
}

// The sample with the count of entry (ifd, tag) raised so that its value claims about
// kClaimedValueBytes; its value offset stays. The entry must hold its value out of line.
inline std::vector<std::uint8_t> withInflatedEntry(const std::vector<std::uint8_t>& sample,
                                                   const std::string& ifd, std::uint16_t tag) {
    synth::TiffEditor editor(sample);
    const synth::TiffEntryRef& e = editor.find(ifd, tag);
    std::vector<std::uint8_t> bytes = editor.bytes();
    const std::uint32_t count = static_cast<std::uint32_t>(kClaimedValueBytes / tiffTypeBytes(e.type));
    std::uint8_t* field = bytes.data() + e.entryPos + 4;
    for (int i = 0; i < 4; ++i)
        field[i] = static_cast<std::uint8_t>(count >> (e.little ? 8 * i : 8 * (3 - i)));
    return bytes;
}

struct ChildOutcome {
    bool exited = false;    // the child ended normally
    std::string text;       // what the step returned
    std::uint64_t peakKiB = 0; // VmHWM of the child
};

// The child's peak resident set (VmHWM) in KiB, 0 when unknown.
inline std::uint64_t peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtoull(line.c_str() + 6, nullptr, 10);
    return 0;
}

// Runs step in a forked child; the child sends its text and peak through a pipe and ends with
// _exit, so nothing of the parent's test state runs twice.
inline ChildOutcome runInChild(const std::function<std::string()>& step) {
    ChildOutcome outcome;
    int fds[2];
    if (::pipe(fds) != 0)
        return outcome;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string text = step();
        text = std::to_string(peakResidentKiB()) + "\n" + text;
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string all;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        all.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return outcome;
    outcome.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const std::size_t newline = all.find('\n');
    if (newline != std::string::npos) {
        outcome.peakKiB = std::strtoull(all.c_str(), nullptr, 10);
        outcome.text = all.substr(newline + 1);
    }
    return outcome;
}

} // namespace rawtest
