/*
 * Holds the shared look and handling of the program's windows: the design font, the frame and
 * background, the common set-up of secondary windows, and bringing a window to the front. The
 * set-up function applies the frame, background and font helpers in turn, while resources and font
 * substitutes are each registered once per process.
 */
#include "ui/Windows.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QPalette>
#include <QPoint>
#include <QSize>
#include <QWidget>

// Q_INIT_RESOURCE declares an external function, so it has to stand in a function outside any
// namespace.
static void initZvontikResources()
{
    Q_INIT_RESOURCE(zvontik);
}

void loadResources()
{
    // The comma expression runs the registration while the static is initialised, so repeated
    // calls do it once.
    static const bool loaded = (initZvontikResources(), true);
    Q_UNUSED(loaded);
}

QFont designFont(const QString &family, int pixelSize, bool bold)
{
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("Microsoft Sans Serif"),
                                    QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
        return true;
    }();
    Q_UNUSED(substituted);
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void setToolWindowFrame(QWidget *window)
{
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowCloseButtonHint);
    // Hints show whenever the pointer rests on a control, not only in the active window.
    window->setAttribute(Qt::WA_AlwaysShowToolTips);
}

void setWindowBackground(QWidget *window)
{
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(176, 193, 238));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}

void setUpSecondaryWindow(QWidget *window, const char *name, const QString &caption,
                          const QPoint &position, const QSize &clientSize)
{
    window->setObjectName(QLatin1String(name));
    window->setWindowTitle(caption);
    setToolWindowFrame(window);
    setWindowBackground(window);
    // Closing this window doesn't count towards Qt's quitting when the last window closes.
    window->setAttribute(Qt::WA_QuitOnClose, false);
    window->setFont(designFont(QStringLiteral("MS Sans Serif"), 11));
    window->move(position);
    window->setFixedSize(clientSize);
}

void showWindow(QWidget *window)
{
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
}
