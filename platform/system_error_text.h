#pragma once
// The one reader of a failed system call's errno, for every message of the program and its
// tools, and the one tidying of a message into a reason. Thread-safe.
//
// systemErrorText says what the error is in words that fit any call ("the file does not exist",
// "invalid argument", "no space left on the disk"). nameErrorText is for a call that made or
// moved a file's name (creating an output or a saved file, renaming it into place): there a
// missing entry or a refused argument means that the folder went away or that the disk does not
// take the name, and it says so; every other error reads as systemErrorText.

#include <string>

namespace platform {

// The errno value in a photographer's words, lower-case and without a full stop; empty for 0.
// Values without a wording of their own get the system's text, tidied by messageAsReason.
std::string systemErrorText(int error);

// The errno value of a call that made or moved a file's name: ENOENT "the folder is gone or the
// name is not allowed", EINVAL "name not allowed on this disk" (':' '?' '*' on FAT and exFAT),
// ENAMETOOLONG "file name too long for this disk"; any other value as systemErrorText.
std::string nameErrorText(int error);

// A message as a reason inside a longer text: blanks around it and trailing full stops
// dropped, its first letter lower-cased when it starts a capitalised word ("Invalid argument."
// becomes "invalid argument"); acronyms ("EOF", "NEF: ...") are kept as they are.
std::string messageAsReason(std::string message);

} // namespace platform
