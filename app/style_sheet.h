#pragma once
// The interface font (Tahoma) and the application style sheet scaled from one base point size.
// GUI thread only; every size follows the metrics of the font Qt resolves for "Tahoma".

#include <QString>

// Makes the family "Tahoma" available: a system font if installed, else the regular face of
// Wine's free metric-compatible Tahoma from Debian's fonts-wine (bold text is then that face
// thickened), else nothing (Qt substitutes another family).
// Returns true when a font of that family is available afterwards. Needs a QGuiApplication.
bool loadInterfaceFont();

// Line height in pixels of Tahoma at a point size (default weight unless given, not italic).
int tahomaHeight(int pointSize, int weight = -1);

// The largest size from 13 down to 9 at which 40 Tahoma lines fit strictly into 9/10 of the
// primary screen's available height; else 8.
int defaultFontSize();
// The same rule for a given available height in pixels.
int defaultFontSizeForHeight(int availableHeight);

// The style sheet for a base point size, with the Tahoma height at that size; logs the height.
QString buildStyleSheet(int base);
// The style sheet for a base size and a given font height in pixels.
QString buildStyleSheetForHeight(int base, int fontHeight);
