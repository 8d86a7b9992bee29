#pragma once

class QFont;
class QString;
class QWidget;

// A font asked for by the name the windows were designed with. "MS Sans Serif" is
// rarely installed; the Arial-metric families come nearest to its widths, so texts fit
// the places designed for them.
QFont designFont(const QString &family, int pixelSize, bool bold = false);

// Makes the compiled-in pictures available (they live in a static library).
void loadResources();

// The small caption bar with only a close button, and no resizing.
void setToolWindowFrame(QWidget *window);
// The program's light blue window background.
void setWindowBackground(QWidget *window);
class QPoint;
class QSize;

// The common set-up of the windows other than the clock: a tool window in the program's
// colours and font, at its place and size, whose closing only hides it.
void setUpSecondaryWindow(QWidget *window, const char *name, const QString &caption,
                          const QPoint &position, const QSize &clientSize);

// Makes a window visible and brings it to the front; windows are never created twice.
void showWindow(QWidget *window);
