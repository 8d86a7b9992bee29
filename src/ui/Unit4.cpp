#include "Unit4.h"

#include "WindowStyle.h"

#include <QLabel>
#include <QPixmap>

#include <algorithm>

namespace {

// Our fonts run a little wider than the ones the window was designed with; a label that
// would run past the window's edge is condensed just enough to show its whole text.
void keepWithin(QLabel *label, int right)
{
    const int width = label->sizeHint().width();
    if (label->x() + width <= right)
        return;
    QFont font = label->font();
    font.setStretch(std::max(50, 100 * (right - label->x()) / width));
    label->setFont(font);
    label->adjustSize();
}

QString blanks(int count)
{
    return QString(count, QLatin1Char(' '));
}

} // namespace

TForm4::TForm4(QWidget *parent)
    : QWidget(parent)
    , Image1(new QLabel(this))
{
    setUpSecondaryWindow(this, "Form4", blanks(35) + QStringLiteral("Об Авторе"), QPoint(344, 285),
                         QSize(300, 200));

    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap(QStringLiteral(":/author.jpg")));
    Image1->move(8, 8);
    Image1->adjustSize(); // sized to the picture, 87 x 90

    Label1 = makeLabel(this, "Label1",
                       QStringLiteral("Автор программы :") + blanks(13)
                           + QStringLiteral("Команда Звонтика"),
                       QPoint(16, 112), msSansSerif(13));
    Label2 = makeLabel(this, "Label2",
                       QStringLiteral("Адрес:") + blanks(40) + QStringLiteral("г.Москва"),
                       QPoint(16, 132), msSansSerif(13));
    Label3 = makeLabel(this, "Label3",
                       QStringLiteral("E-Mail для Связи:") + blanks(17)
                           + QStringLiteral("zvontik@example.org"),
                       QPoint(16, 152), msSansSerif(13));
    Label4 = makeLabel(this, "Label4", QStringLiteral("2003 год"), QPoint(128, 176), msSansSerif(11));
    for (QLabel *label : {Label1, Label2, Label3})
        keepWithin(label, width() - 8);
}
