#pragma once
// The frame a desktop's window manager draws around a top-level window (title bar and borders),
// for sizing and placing windows so that the whole frame lies on the screen. A window manager
// frames a window only after it was shown, so the margins are estimated before that, and a
// window that watches for its frame is fitted again once the frame is known.
// GUI thread only.

#include <QMargins>

#include <functional>

class QWidget;

// The frame margins the platform reports for the window once it is framed; before that those
// of its owner's window, else of another framed top-level window of the program (the desktop
// decorates them alike), else none: without a window manager (or offscreen) there is no frame.
QMargins frameMarginsOf(const QWidget* window);
// True once the platform reports a frame for the shown window.
bool isFramed(const QWidget* window);
// True while a watch of refitWhenFramed or keepFrameOnScreenWhenFramed waits for the window's
// frame or has the refit for it queued: until then the program may still size and place it.
bool awaitsFrameFit(const QWidget* window);

// Shrinks the window to the free area of its screen and moves it as little as needed so that its
// frame lies inside that area; a window that fits and lies inside stays as it is.
void keepFrameOnScreen(QWidget* window);
// keepFrameOnScreen when the window is first shown (with estimated margins), again once the
// window manager has framed it, and after that as refitWhenFramed does.
void keepFrameOnScreenWhenFramed(QWidget* window);

// Calls refit (queued) when the window's frame becomes known after its first show, so that a
// size and a place worked out with estimated margins are worked out again with the real ones,
// and again only when the shown window comes to lie on another screen or its screen's free area
// changes. A restore from minimised, a re-show or a move on the same screen keeps the size and
// place the user gave the window. A window manager that draws no frame never calls it. Owned by
// the window.
void refitWhenFramed(QWidget* window, std::function<void()> refit);
