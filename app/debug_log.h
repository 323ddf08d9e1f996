#pragma once
// The debug log: a Qt message handler that stamps, formats and filters every message by the log
// level and hands the line to the log window in the GUI thread. The handler may run in any thread;
// setLogLevel and setLogWindow are GUI-thread calls.

#include <QString>
#include <QtGlobal>

class QDateTime;
class Orvane_ScrollDialog;

// The level word: bits 0-3 the DebugLog preference (0 None, 1 Errors, 2 All); bits 4-7 (0xF0) send
// lines to the window. Word 0 turns logging off.
// A fatal message is also written to standard error, whatever the level.
void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
// A different word clears the window's text; the same word keeps it.
void setLogLevel(int word);
// The window that receives the lines; guarded, so a destroyed window is never addressed.
void setLogWindow(Orvane_ScrollDialog* window);

// The line for a message at a time under a level word; empty when the level drops it.
QString formatLogLine(QtMsgType type, const QDateTime& time, const QString& message, int word);
