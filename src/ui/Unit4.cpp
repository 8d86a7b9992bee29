#include "ui/Unit4.h"

#include "ui/Windows.h"

TForm4::TForm4(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("                                   Об Авторе"));
    setToolWindowFrame(this);
    setWindowBackground(this);
    setAttribute(Qt::WA_QuitOnClose, false);
    move(344, 285);
    setFixedSize(300, 200);
}
