#include "platform/file_publish.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class FilePublish : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orvane-publish-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + m_folder + "'").c_str()); }
    std::string m_folder;
};

TEST_F(FilePublish, TemporaryNamesAreBesideTheFileAndNeverRepeat) {
    const std::string finalPath = m_folder + "/a.dng";
    const std::string first = platform::temporaryPathFor(finalPath);
    const std::string second = platform::temporaryPathFor(finalPath);
    EXPECT_EQ(first.rfind(finalPath + ".tmp-", 0), 0u);
    EXPECT_NE(first, second);
}

// Without replace an existing file keeps its name and content; with replace it is replaced.
TEST_F(FilePublish, ExistingFilesFollowThePolicy) {
    const std::string finalPath = m_folder + "/a.dng";
    const std::string temporary = platform::temporaryPathFor(finalPath);
    writeText(temporary, "new");
    EXPECT_EQ(platform::publishFile(temporary, finalPath, false), platform::PublishResult::Published);
    EXPECT_EQ(readAll(finalPath), "new");
    EXPECT_NE(access(temporary.c_str(), F_OK), 0);

    writeText(temporary, "newer");
    EXPECT_EQ(platform::publishFile(temporary, finalPath, false), platform::PublishResult::NameTaken);
    EXPECT_EQ(readAll(finalPath), "new");
    EXPECT_EQ(readAll(temporary), "newer");

    EXPECT_EQ(platform::publishFile(temporary, finalPath, true), platform::PublishResult::Published);
    EXPECT_EQ(readAll(finalPath), "newer");
    EXPECT_FALSE(platform::removeFile(temporary));
}

TEST_F(FilePublish, MissingTemporaryFails) {
    EXPECT_EQ(platform::publishFile(m_folder + "/none", m_folder + "/a.dng", false),
              platform::PublishResult::Failed);
    EXPECT_EQ(platform::publishFile(m_folder + "/none", m_folder + "/a.dng", true),
              platform::PublishResult::Failed);
}

} // namespace
