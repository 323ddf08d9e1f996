#include "platform/folder_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every kind of entry is listed, a link that points nowhere and a hidden file too; a missing
// folder has none.
TEST(FolderEntries, ListsEveryEntryOnce) {
    char pattern[] = "/tmp/orvane-entries-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    std::ofstream(folder + "/IMG.dng") << "x";
    std::ofstream(folder + "/.hidden") << "x";
    ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink((folder + "/nowhere").c_str(), (folder + "/img.DNG").c_str()), 0);

    std::vector<std::string> names = platform::folderEntryNames(folder);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "IMG.dng", "img.DNG", "sub"}));
    EXPECT_TRUE(platform::folderEntryNames(folder + "/missing").empty());
    EXPECT_TRUE(platform::folderEntryNames(folder + "/IMG.dng").empty());
    std::system(("rm -rf '" + folder + "'").c_str());
}

} // namespace
