/*
 * Checks the texts, geometry and read-only memo of the two information windows, then their opening
 * from the main window's menu. The text and layout tests build TForm3 or TForm4 alone. The menu
 * test uses WindowsFixture, where the main window is given pointers to both, and shows that
 * closing one only hides it, that the same object comes back, and that the event loop runs on
 * until the main window closes.
 */
#include "widgetfixtures.h"
#include "Unit1.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QTextBlock>

namespace {

// The main window with both information windows, as the program wires them.
struct WindowsFixture
{
    WindowsFixture()
        : main(player, errors, timeFormatFromStrftime("%T", QString(), QString()))
    {
        // The first window is null because the tests here trigger only N2 and N1, which open info
        // and author.
        main.setWindows(nullptr, &info, &author);
        main.show();
    }

    // The item must be the object name of an existing QAction, as the lookup's result is used
    // unchecked.
    void trigger(const char *item) { main.findChild<QAction *>(QLatin1String(item))->trigger(); }

    // The player and the error recorder are handed to main's constructor, so they stand before it:
    // members are built in the order of declaration and destroyed in reverse.
    PlayerRecorder player;
    ErrorRecorder errors;
    TForm1 main;
    TForm3 info;
    TForm4 author;
};

QString labelText(const QWidget &window, const char *name)
{
    return window.findChild<QLabel *>(QLatin1String(name))->text();
}

} // namespace

class TestInfoWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void informationText_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("text");

        // Each entry is one paragraph of the memo and is compared exactly, so the spelling, the
        // double and trailing spaces and the empty entries all count.
        const QStringList lines{
            u"Программа Звонтик - электронный "_s, u"образец вашего домашнего "_s, u"будильника.  "_s,
            u"Им довольно легко пользываться! "_s, u""_s, u"Если вы хотите 'Завести' Звонтик "_s,
            u"то просто укажите мелодию из списка "_s, u"и поставьте время... (Но ставьте время "_s,
            u"точно! Если чило мень 10 например "_s, u"3,то надо поставить 03!)"_s, u""_s,
            u"Допустим вам не терпиться услышать "_s, u"свою песню. Тогда найдите ее на "_s,
            u"диске и скопируйте в папку 'Music'  и "_s, u"запускайте программу!"_s, u""_s,
            u"Внимание!!! Не удаляйте текстовые "_s, u"файлы в папке 'Music'"_s};
        for (int i = 0; i < lines.size(); ++i)
            QTest::addRow("line %d", i + 1) << i << lines.at(i);
    }

    void informationText()
    {
        QFETCH(int, line);
        QFETCH(QString, text);
        TForm3 info;
        const auto *memo = info.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
        // Each row looks at one block, so only this count would notice a surplus block after the
        // eighteenth.
        QCOMPARE(memo->document()->blockCount(), 18);
        QCOMPARE(memo->document()->findBlockByNumber(line).text(), text);
    }

    void informationWindow()
    {
        TForm3 info;
        QCOMPARE(info.windowTitle(), QString(36, QLatin1Char(' ')) + QStringLiteral("О Программе"));
        auto *memo = info.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        info.show();
        // Being exposed would not be enough here: hasFocus() below can be true only in the active
        // window.
        QVERIFY(QTest::qWaitForWindowActive(&info));
        // As the shown window reports it.
        QCOMPARE(info.pos(), QPoint(345, 287));
        // size() leaves out the window frame, whereas pos() above includes it.
        QCOMPARE(info.size(), QSize(300, 200));
        QCOMPARE(memo->geometry(), QRect(16, 16, 273, 169));

        // It scrolls, but typing changes nothing.
        QVERIFY(memo->hasFocus());
        // The whole text is compared, so an inserted character would show as well as a deleted
        // one.
        const QString before = memo->toPlainText();
        QTest::keyClicks(memo, QStringLiteral("xyz"));
        QTest::keyClick(memo, Qt::Key_Delete);
        QTest::keyClick(memo, Qt::Key_Backspace);
        QCOMPARE(memo->toPlainText(), before);
        QVERIFY(memo->isReadOnly());
        // The range has to be above zero first, or Ctrl+End could not move the scroll bar.
        QVERIFY(memo->verticalScrollBar()->maximum() > 0);
        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(memo->verticalScrollBar()->value() > 0);
    }

    void authorWindow()
    {
        TForm4 author;
        author.show();
        QVERIFY(QTest::qWaitForWindowExposed(&author));
        QCOMPARE(author.windowTitle(), QString(35, QLatin1Char(' ')) + QStringLiteral("Об Авторе"));
        QCOMPARE(author.pos(), QPoint(344, 285));
        QCOMPARE(author.size(), QSize(300, 200));
        const auto *image = author.findChild<QLabel *>(QStringLiteral("Image1"));
        QCOMPARE(image->pixmap().size(), QSize(87, 90));
        // The label is exactly as large as its 87 by 90 picture.
        QCOMPARE(image->geometry(), QRect(8, 8, 87, 90));
        QCOMPARE(labelText(author, "Label1"),
                 QStringLiteral("Автор программы :") + QString(13, QLatin1Char(' '))
                     + QStringLiteral("Команда Звонтика"));
        QCOMPARE(labelText(author, "Label2"),
                 QStringLiteral("Адрес:") + QString(40, QLatin1Char(' ')) + QStringLiteral("г.Москва"));
        QCOMPARE(labelText(author, "Label3"),
                 QStringLiteral("E-Mail для Связи:") + QString(17, QLatin1Char(' '))
                     + QStringLiteral("zvontik@example.org"));
        QCOMPARE(labelText(author, "Label4"), QStringLiteral("2003 год"));
        // Paired with names by index, so both arrays must keep the same order.
        const QPoint positions[] = {{16, 112}, {16, 132}, {16, 152}, {128, 176}};
        const char *names[] = {"Label1", "Label2", "Label3", "Label4"};
        for (int i = 0; i < 4; ++i) {
            // QRect::right() is the last pixel column, x + width - 1. Label4 at x = 128 may thus
            // be 172 wide in the 300 wide window: 128 + 172 - 1 = 299. Where fontsAreWines()
            // holds, the width is not checked.
            const auto *label = author.findChild<QLabel *>(QLatin1String(names[i]));
            QCOMPARE(label->pos(), positions[i]);
            // The whole text in view.
            QVERIFY2(fontsAreWines() || label->geometry().right() < author.width(), names[i]);
        }
    }

    void menuShowsTheSameWindowAgain_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QByteArray>("window");

        QTest::newRow("О программе") << QByteArray("N2") << QByteArray("Form3");
        QTest::newRow("Об авторе") << QByteArray("N1") << QByteArray("Form4");
    }

    void menuShowsTheSameWindowAgain()
    {
        QFETCH(QByteArray, item);
        QFETCH(QByteArray, window);
        WindowsFixture f;
        // The cast gives both branches a common type; TForm3 and TForm4 pointers do not convert to
        // each other.
        QWidget *shown = window == "Form3" ? static_cast<QWidget *>(&f.info) : &f.author;

        f.trigger(item.constData());
        QVERIFY(shown->isVisible());
        // The pointers are kept, not just their number, so rebuilding the contents at the second
        // opening would show.
        const QList<QWidget *> childrenBefore = shown->findChildren<QWidget *>();
        // The window is a member of the fixture, not a heap object, so closing must hide it and
        // never delete it.
        shown->close();
        QVERIFY(shown->isHidden());
        QVERIFY(f.main.isVisible());

        f.trigger(item.constData());
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->findChildren<QWidget *>(), childrenBefore);
        QCOMPARE(QApplication::topLevelWidgets().count(shown), 1);

        // Only the clock window's closing ends the program.
        bool mainClosed = false;
        // Both timers are set before exec() and fire inside it. Had this window's closing ended
        // the loop, exec() would also return 0, but before the 200 ms were up, and mainClosed
        // would still be false.
        QTimer::singleShot(0, shown, [shown] { shown->close(); });
        QTimer::singleShot(200, &f.main, [&] {
            mainClosed = true;
            f.main.close();
        });
        // Should nothing end the loop, it ends in failure; the guard goes with this row.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        guard.start(5000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(mainClosed);
    }
};

QTEST_MAIN(TestInfoWindows)
#include "tst_infowindows.moc"
