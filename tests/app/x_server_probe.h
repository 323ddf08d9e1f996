#pragma once
// Asks the X server itself, over a connection of its own (not Qt's), where a window is, and sets
// the property by which a panel reserves a strip of the screen. Qt keeps its own copy of a
// window's geometry, updated before the window manager has carried out a request; tests wait on
// the server's answer instead. Test helper; each call connects and disconnects.

#include <QByteArray>
#include <QRect>
#include <QWindow>

// The window's rectangle in screen coordinates as the server holds it; null when the server
// cannot be asked.
QRect serverGeometry(const QByteArray& display, WId window);

// Reserves `height` pixels at the bottom edge of the screen for the window (_NET_WM_STRUT), as
// a panel does; false when the server cannot be asked.
bool reserveBottomStrip(const QByteArray& display, WId window, int height);
