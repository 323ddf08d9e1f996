// The words of a failed system call: those that fit any call, those of a call that made or moved
// a name, and the tidying of a message into a reason.

#include "platform/system_error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

namespace {

struct ErrorCase {
    const char* name;
    int error;
    std::string anyUse;  // systemErrorText
    std::string naming;  // nameErrorText
};

void PrintTo(const ErrorCase& row, std::ostream* out) {
    *out << row.name;
}

class SystemErrorText : public ::testing::TestWithParam<ErrorCase> {};

// A missing file read or a refused argument is said as what it is; only a call that made or moved
// a name reads them as a gone folder or a name the disk does not take.
TEST_P(SystemErrorText, WordsFitTheCall) {
    EXPECT_EQ(platform::systemErrorText(GetParam().error), GetParam().anyUse);
    EXPECT_EQ(platform::nameErrorText(GetParam().error), GetParam().naming);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, SystemErrorText,
    ::testing::Values(
        ErrorCase{"none", 0, "", ""},
        ErrorCase{"missing", ENOENT, "the file does not exist",
                  "the folder is gone or the name is not allowed"},
        ErrorCase{"invalid_argument", EINVAL, "invalid argument", "name not allowed on this disk"},
        ErrorCase{"name_too_long", ENAMETOOLONG, "the file name or its path is too long",
                  "file name too long for this disk"},
        ErrorCase{"not_a_folder", ENOTDIR, "not a folder", "not a folder"},
        ErrorCase{"a_folder", EISDIR, "a folder, not a file", "a folder, not a file"},
        ErrorCase{"disk_full", ENOSPC, "no space left on the disk", "no space left on the disk"},
        ErrorCase{"quota", EDQUOT, "the disk quota is used up", "the disk quota is used up"},
        ErrorCase{"too_large", EFBIG, "file too large for the disk or the file-size limit",
                  "file too large for the disk or the file-size limit"},
        ErrorCase{"read_only_disk", EROFS, "the disk is read-only", "the disk is read-only"},
        ErrorCase{"no_permission", EACCES, "permission denied", "permission denied"},
        ErrorCase{"not_permitted", EPERM, "permission denied", "permission denied"},
        ErrorCase{"disk_error", EIO, "input/output error on the disk",
                  "input/output error on the disk"},
        // Without words of its own: the system's text, its capital lowered.
        ErrorCase{"busy", EBUSY, "device or resource busy", "device or resource busy"},
        ErrorCase{"unknown", 99999, "unknown error 99999", "unknown error 99999"}),
    [](const auto& row) { return std::string(row.param.name); });

struct MessageCase {
    const char* name;
    std::string message;
    std::string reason;
};

void PrintTo(const MessageCase& row, std::ostream* out) {
    *out << row.name;
}

class MessageAsReason : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessageAsReason, TidiedOnce) {
    EXPECT_EQ(platform::messageAsReason(GetParam().message), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, MessageAsReason,
    ::testing::Values(MessageCase{"sentence", "Invalid argument.", "invalid argument"},
                      MessageCase{"blanks_around", " \tNo data\n ", "no data"},
                      MessageCase{"dots_and_blanks_at_the_end", "Ends early. . ", "ends early"},
                      MessageCase{"acronym_kept", "EOF in strip 3.", "EOF in strip 3"},
                      MessageCase{"format_prefix_kept", "NEF: Huffman table index 7",
                                  "NEF: Huffman table index 7"},
                      MessageCase{"one_capital_kept", "A", "A"},
                      MessageCase{"lower_case_kept", "bad tile", "bad tile"},
                      MessageCase{"empty", "", ""},
                      MessageCase{"only_blanks", "  .  ", ""}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
