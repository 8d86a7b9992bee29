#pragma once

#include <QPalette>

QT_BEGIN_NAMESPACE
class QColor;
class QFont;
class QLabel;
class QPoint;
class QSize;
class QString;
class QWidget;
QT_END_NAMESPACE

// A font asked for by the name the windows were designed with.
QFont designFont(const QString &family, int pixelSize, bool bold = false);
// "MS Sans Serif", with the Arial-metric families as its substitutes: it is rarely
// installed, and they come nearest to its widths, so texts fit the places designed for
// them.
QFont msSansSerif(int pixelSize, bool bold = false);

// Sets one colour of a widget's palette.
void setColor(QWidget *widget, QPalette::ColorRole role, const QColor &color);

// A label at its designed place, sized to its text.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, const QPoint &pos,
                  const QFont &font);

// The small caption bar with only a close button, and no resizing.
void setToolWindowFrame(QWidget *window);
// The program's light blue window background.
void setWindowBackground(QWidget *window);

// The common set-up of the windows other than the clock: a tool window in the program's
// colours and font, at its place (kept on the screen) and size, whose closing only hides
// it.
void setUpSecondaryWindow(QWidget *window, const char *name, const QString &caption,
                          const QPoint &position, const QSize &clientSize);

// Makes a window visible and brings it to the front; windows are never created twice.
void showWindow(QWidget *window);
