#include "Bevel.h"

#include <QPainter>

Bevel::Bevel(QWidget *parent)
    : QWidget(parent)
{
    // Only a frame: what lies under it shows through and mouse clicks pass to the window.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Bevel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(1, 1, w - 2, h - 2);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(0, 0, w - 2, h - 2);
}
