#pragma once
// Modal message boxes with a widened text area, and a label setter that elides in the middle.
// GUI thread only.

#include <QString>

class QFont;
class QLabel;
class QWidget;

// A warning box with one "OK" button; its text area is 45 "W" widths wide where the screen leaves
// room for that (else as wide as the box can be) and its text can be selected with the mouse. A
// long file name or address in rich text wraps at the box's edge; copying it gives it whole.
void warningBox(QWidget* parent, const QString& title, const QString& text);
// A Yes/No box (warning icon); true when the user answered Yes. Text area 60 "W" wide where the
// screen leaves room for that.
bool questionBox(QWidget* parent, const QString& title, const QString& text);
// Rich text with an invisible line-break place (a zero-width space) after each character of
// every run of more than 24 visible characters without a blank; tags and entities stay whole.
QString breakableText(const QString& rich);
// Rich text with a zero-width space in such a long run only where a line of width pixels must
// end, measured in font (bold and italic as the text's tags set them): a font that draws the
// space with a width leaves its gap at the end of a line, never inside a name.
QString lineBrokenText(const QString& rich, const QFont& font, int width);
// Sets the label's text, shortened in the middle to the label's width minus 2 px when elide is set.
void setLabelTextElided(QLabel* label, bool elide, const QString& text);
