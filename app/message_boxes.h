#pragma once
// Modal message boxes with a widened text area, and a label setter that elides in the middle.
// GUI thread only.

#include <QString>

class QLabel;
class QWidget;

// A warning box with one "OK" button; its text area is at least 45 "W" widths wide and its text
// can be selected with the mouse.
void warningBox(QWidget* parent, const QString& title, const QString& text);
// A Yes/No box (warning icon); true when the user answered Yes. Text area at least 60 "W" wide.
bool questionBox(QWidget* parent, const QString& title, const QString& text);
// Sets the label's text, shortened in the middle to the label's width minus 2 px when elide is set.
void setLabelTextElided(QLabel* label, bool elide, const QString& text);
