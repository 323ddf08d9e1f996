#include "platform/file_size_signal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In a child process under a file-size limit of 4096 bytes, writes 8192 bytes; the child's exit
// code says what happened: 0 the write stopped with EFBIG, 1 it did not fail, 2 other failure.
int writePastTheLimit(bool ignoreSignal, const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        if (ignoreSignal) {
            platform::ignoreFileSizeSignal();
            platform::ignoreFileSizeSignal(); // a second call changes nothing
        }
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4096;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(2);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            _exit(2);
        const std::string block(8192, 'x');
        std::size_t written = 0;
        while (written < block.size()) {
            const ssize_t n = write(fd, block.data() + written, block.size() - written);
            if (n < 0)
                _exit(errno == EFBIG ? 0 : 2);
            written += static_cast<std::size_t>(n);
        }
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return -WTERMSIG(status);
    return WEXITSTATUS(status);
}

TEST(FileSizeSignal, AWritePastTheLimitFailsInsteadOfEndingTheProcess) {
    char pattern[] = "/tmp/orvane-fsize-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    EXPECT_EQ(writePastTheLimit(false, folder + "/a"), -SIGXFSZ);
    EXPECT_EQ(writePastTheLimit(true, folder + "/b"), 0);
    std::system(("rm -rf '" + folder + "'").c_str());
}

} // namespace
