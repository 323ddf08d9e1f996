#pragma once
// The texts the update dialogs show for an answer: the new-version line and the two kinds of
// failed check. Each is rich text with everything that came from the network escaped, and with
// break points in long words (host names, addresses) so a wrapping label can show all of it.
// Pure functions; safe from any thread.

#include <QString>

// Why a check ended without a usable answer.
enum class UpdateFailure {
    NoAnswer,       // nothing came back: network error, refused connection, time-out, abort
    UnusableAnswer, // the server answered, but not with an update reply we can use
};

// "Orvane update (<b>VERSION</b>) available." with the version cut to its shown length;
// "An Orvane update is available." when the answer gave no version text (empty or blanks).
QString newVersionLabel(const QString& version);

// "The update server could not be reached: REASON" or "The update server gave an answer that
// could not be read: REASON".
QString failedCheckLabel(UpdateFailure failure, const QString& reason);

// The text, HTML-escaped, with a zero-width space after each '.', '/', ':', '?', '&', '=', '-'
// and '_', and within any run of more than kMaxUnbrokenRun characters that has no break point.
QString breakableHtml(const QString& text);
constexpr int kMaxUnbrokenRun = 10;
