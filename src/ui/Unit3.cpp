/*
 * Builds a small window that shows a fixed Russian help text in one read-only, scrollable box. The
 * constructor gives the window its common look first and then fits the box into it, because the
 * box takes its background from the palette the window has by then. The text is joined from a list
 * in a local function and loaded once.
 */
#include "Unit3.h"

#include "WindowStyle.h"

#include <QPlainTextEdit>
#include <QStringList>

namespace {

// Line by line, trailing blanks included.
QString informationText()
{
    const QStringList lines{
        QStringLiteral("Программа Звонтик - электронный "),
        QStringLiteral("образец вашего домашнего "),
        QStringLiteral("будильника.  "),
        QStringLiteral("Им довольно легко пользываться! "),
        QString(),
        QStringLiteral("Если вы хотите 'Завести' Звонтик "),
        QStringLiteral("то просто укажите мелодию из списка "),
        QStringLiteral("и поставьте время... (Но ставьте время "),
        QStringLiteral("точно! Если чило мень 10 например "),
        QStringLiteral("3,то надо поставить 03!)"),
        QString(),
        QStringLiteral("Допустим вам не терпиться услышать "),
        QStringLiteral("свою песню. Тогда найдите ее на "),
        QStringLiteral("диске и скопируйте в папку 'Music'  и "),
        QStringLiteral("запускайте программу!"),
        QString(),
        QStringLiteral("Внимание!!! Не удаляйте текстовые "),
        QStringLiteral("файлы в папке 'Music'"),
    };
    // The break goes between entries, so an empty QString() becomes a blank line and the text ends
    // without a trailing break.
    return lines.join(QLatin1Char('\n'));
}

} // namespace

TForm3::TForm3(QWidget *parent)
    : QWidget(parent)
    , Memo1(new QPlainTextEdit(this))
{
    setUpSecondaryWindow(this, "Form3", QString(36, QLatin1Char(' ')) + QStringLiteral("О Программе"),
                         QPoint(345, 287), QSize(300, 200));

    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(16, 16, 273, 169);
    Memo1->setFont(msSansSerif(13));
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setReadOnly(true);
    // Read-only, yet the caret moves and selects, so the keyboard scrolls the text.
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A text box paints its background with the Base role. Giving it the Window colour inherited
    // from the parent makes the text seem to lie on the window itself.
    setColor(Memo1, QPalette::Base, Memo1->palette().color(QPalette::Window));
    Memo1->setPlainText(informationText());
    // The only control: it has the focus whenever the window is shown.
    Memo1->setFocus();
}
