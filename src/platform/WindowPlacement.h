#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>

QT_BEGIN_NAMESPACE
class QScreen;
class QWidget;
QT_END_NAMESPACE

// Where a window's frame stands so that it lies wholly inside the area, moved as little
// as possible; along a side where it is larger than the area, it starts at the area's
// edge (left or top), so its caption and close button stay in reach.
QPoint placedInside(const QRect &frame, const QRect &area);

// Keeps a top-level window wholly on the usable area of the screen it is on (the panels
// left out): each time it is shown or resized, and whenever a screen is added, removed
// or changes while it is visible. A window that lies wholly on its screen is never moved,
// so on a large enough screen every window stands at its designed place.
class KeepInView : public QObject
{
    Q_OBJECT

public:
    explicit KeepInView(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QScreen *screen);
    void fitIfVisible();
    void fit();

    QWidget *m_window;
    bool m_watchingWindow = false;
};
