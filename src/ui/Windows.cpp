#include "ui/Windows.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

void setToolWindowFrame(QWidget *window)
{
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowCloseButtonHint);
}

void setWindowBackground(QWidget *window)
{
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(176, 193, 238));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}

void showWindow(QWidget *window)
{
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
}
