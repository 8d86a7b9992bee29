#include "ui/Unit3.h"

#include "ui/Windows.h"

TForm3::TForm3(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("                                    О Программе"));
    setToolWindowFrame(this);
    setWindowBackground(this);
    setAttribute(Qt::WA_QuitOnClose, false);
    move(345, 287);
    setFixedSize(300, 200);
}
