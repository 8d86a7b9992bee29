#include "WindowStyle.h"

#include "WindowPlacement.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

QFont designFont(const QString &family, int pixelSize, bool bold)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QFont msSansSerif(int pixelSize, bool bold)
{
    // Installed with the first font of the name, so every program and test that asks for
    // it gets the same substitutes before any text in it is laid out.
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("Microsoft Sans Serif"),
                                    QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
        return true;
    }();
    Q_UNUSED(substituted)
    return designFont(QStringLiteral("MS Sans Serif"), pixelSize, bold);
}

void setColor(QWidget *widget, QPalette::ColorRole role, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, const QPoint &pos,
                  const QFont &font)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->move(pos);
    // Labels size themselves to their text; the designed size is the text's at design time.
    label->adjustSize();
    return label;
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
    setColor(window, QPalette::Window, QColor(176, 193, 238));
    window->setAutoFillBackground(true);
}

void setUpSecondaryWindow(QWidget *window, const char *name, const QString &caption,
                          const QPoint &position, const QSize &clientSize)
{
    window->setObjectName(QLatin1String(name));
    window->setWindowTitle(caption);
    setToolWindowFrame(window);
    setWindowBackground(window);
    window->setAttribute(Qt::WA_QuitOnClose, false);
    window->setFont(msSansSerif(11));
    window->move(position);
    window->setFixedSize(clientSize);
    new KeepInView(window);
}

void showWindow(QWidget *window)
{
    if (!window)
        return;
    window->show();
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}
