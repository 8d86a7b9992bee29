#include "WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

int placedAlong(int start, int length, int areaStart, int areaLength)
{
    if (length >= areaLength)
        return areaStart;
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

// The screen that shows most of the frame; for a frame on no screen at all, the one the
// window system gave the window.
QScreen *screenShowing(const QWidget *window, const QRect &frame)
{
    QScreen *best = nullptr;
    qint64 bestArea = 0;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        const QRect common = screen->geometry() & frame;
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (best)
        return best;
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

} // namespace

QPoint placedInside(const QRect &frame, const QRect &area)
{
    return QPoint(placedAlong(frame.left(), frame.width(), area.left(), area.width()),
                  placedAlong(frame.top(), frame.height(), area.top(), area.height()));
}

KeepInView::KeepInView(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens)
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        watch(screen);
        fitIfVisible();
    });
    // The window system moves the windows of a removed screen only after this signal.
    connect(qApp, &QGuiApplication::screenRemoved, this, &KeepInView::fitIfVisible,
            Qt::QueuedConnection);
}

bool KeepInView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
            // Sent before the window is mapped, so it never appears off the screen; its
            // frame is known only once it is shown, so it is fitted again then.
            fit();
            QMetaObject::invokeMethod(this, &KeepInView::fitIfVisible, Qt::QueuedConnection);
            if (!m_watchingWindow && m_window->windowHandle()) {
                m_watchingWindow = true;
                connect(m_window->windowHandle(), &QWindow::screenChanged, this,
                        &KeepInView::fitIfVisible);
            }
            break;
        case QEvent::Move: // a window manager may place the frame anew, or learn its size late
        case QEvent::Resize:
            fitIfVisible();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void KeepInView::watch(QScreen *screen)
{
    connect(screen, &QScreen::availableGeometryChanged, this, &KeepInView::fitIfVisible);
    connect(screen, &QScreen::geometryChanged, this, &KeepInView::fitIfVisible);
}

void KeepInView::fitIfVisible()
{
    if (m_window->isVisible())
        fit();
}

void KeepInView::fit()
{
    // A window's position is its frame's. The frame's size is known to QWidget once the
    // window is visible, to its QWindow as soon as that exists.
    QSize frameSize = m_window->frameGeometry().size();
    if (frameSize == m_window->size() && m_window->windowHandle()) {
        const QMargins margins = m_window->windowHandle()->frameMargins();
        frameSize += QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    }
    const QRect frame(m_window->pos(), frameSize);
    const QPoint place = placedInside(frame, screenShowing(m_window, frame)->availableGeometry());
    if (place != frame.topLeft())
        m_window->move(place);
}
