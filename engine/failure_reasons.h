#pragma once
// Why a conversion step failed, as a short lower-case phrase for the row's tooltip and the debug
// log ("no space left on the disk"). Pure functions; safe from any thread.

#include <QString>

#include <cstdint>
#include <exception>

class Kavorin;
struct Kavorin_source_fault;

// The reason of a failed file operation from its errno value, in the wording every message of
// the program and its tools uses (platform::systemErrorText: "the file does not exist",
// "invalid argument"); empty for 0.
QString systemErrorReason(int systemError);

// The same for a call that made or moved a file's name (platform::nameErrorText): a refused
// name reads "name not allowed on this disk", a missing entry "the folder is gone or the name is
// not allowed"; empty for 0.
QString nameErrorReason(int systemError);

// The reason carried by the exception a write step of an output failed with: the errno of a
// failed file operation when it has one, in the words of nameErrorReason, as the output's name
// is made by these steps; else its text; empty when nothing is known.
QString writeFailureReason(const std::exception_ptr& failure);

// Why an output folder takes no file, from the errno of the folder's check: "the folder does
// not exist", "not a folder", "permission denied", "the disk is read-only"...; empty for 0.
QString outputFolderReason(int systemError);

// The reason of an output name too short to be one: "the output name \".dng\" is too short".
QString shortOutputNameReason(const QString& name);

// Why a source file cannot be opened or converted, in a photographer's words, when the file
// itself is the cause: "the file cannot be read (permission denied)", "not a regular file (a
// named pipe)", "the file is empty", "the file ends early (1,000,000 of 7,523,286 bytes)", "the
// file changed while it was converted"; empty when the fault is none of these.
QString sourceFaultReason(const Kavorin_source_fault& fault);

// Why the last open_file of decoder failed: the source's fault in words (sourceFaultReason)
// when the file itself is the cause, else the library's own text.
QString openFailureReason(const Kavorin& decoder);

// The reason of a frame that is too small to convert: "frame 640 x 480 is smaller than
// 1024 x 512".
QString smallFrameReason(unsigned columns, unsigned rows);

// The reason of crop margins that leave nothing of the frame: "the crop margins leave no
// picture (frame 6000 x 4000, margins 3000, 0, 3000, 0)", margins left, top, right, bottom.
QString emptyCropReason(std::uint32_t columns, std::uint32_t rows, int left, int top, int right,
                        int bottom);

// The smallest frame that is converted, in samples.
constexpr unsigned kMinFrameColumns = 1024;
constexpr unsigned kMinFrameRows = 512;

// A library's message as a reason (platform::messageAsReason): blanks around it and trailing
// full stops dropped, the first letter of a capitalised word lower-cased.
QString reasonFromMessage(const QString& message);
