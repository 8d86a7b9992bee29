/*
 * Drives a SpinEdit in a real window with key, mouse, focus and clipboard events, and checks the
 * text it holds, the line it shows and the signals it sends. Nearly all tests build their own
 * FieldFixture, send events to the inner line edit or to the arrow found under a point, and then
 * compare field.text(). That text and edit()->text() may differ: the field holds line breaks and
 * undecodable bytes that the line edit doesn't show. The events depend on focus, so the window
 * must be active before a test goes on.
 */
#include "LocalText.h"
#include "SpinEdit.h"
#include "WindowStyle.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

// A field in a shown window, with a second widget to move the focus to.
struct FieldFixture
{
    // The start text goes in through setText(), which lets tests begin with texts that typing
    // would refuse, such as "abc". A failed check at the end leaves this constructor only; the
    // case is marked as failed and its body still runs.
    explicit FieldFixture(int max = 24, const QString &text = QStringLiteral("12"))
        : field(&window)
        , other(&window)
    {
        field.setRange(0, max);
        // The field's own height is kept, because it follows from the font and isn't for the
        // layout to choose.
        field.setGeometry(80, 32, 41, field.height());
        other.setGeometry(10, 80, 60, 20);
        field.setText(text);
        window.resize(200, 120);
        window.show();
        // A window that never becomes active fails the case: focus and keys depend on it.
        QVERIFY2(QTest::qWaitForWindowActive(&window), "the window never became active");
    }

    QLineEdit *edit() const { return field.lineEdit(); }
    // Points are taken from the right and the nearer edge, so they follow the field's size: at a
    // width of 41 both have x = 31.
    QPoint upArrow() const { return QPoint(field.width() - 10, 5); }
    QPoint downArrow() const { return QPoint(field.width() - 10, field.height() - 6); }
    // Finds the arrow by position, as a mouse would. The result is null if no child widget lies at
    // the point.
    QWidget *arrowAt(const QPoint &p) const { return field.childAt(p); }

    // Declared before its two children, so it is built first and destroyed last. In the other
    // order its destructor would delete child objects that are plain members.
    QWidget window;
    SpinEdit field;
    QLineEdit other;
};

// Types each character as a key press, non-ASCII letters included.
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        // The char form of keyClick() is meant for ASCII. Other letters are sent as an unknown key
        // that carries its text, which is what the field's filter gets to see.
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace

// Holds no state of its own: what a test changes lives in its local fixture, the clipboard aside.
class TestSpinEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typing_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");

        QTest::newRow("leading zero kept") << QString() << QStringLiteral("05") << QStringLiteral("05");
        QTest::newRow("24 kept") << QString() << QStringLiteral("24") << QStringLiteral("24");
        // The range of 0 to 24 isn't enforced on each key; that happens on leaving the field or on
        // a step.
        QTest::newRow("out of range kept while typing") << QString() << QStringLiteral("99") << QStringLiteral("99");
        // The filter looks at single characters and not at the whole, so a text that is no number
        // can be typed.
        QTest::newRow("plus and minus accepted") << QString() << QStringLiteral("+-7") << QStringLiteral("+-7");
        QTest::newRow("decimal separator accepted") << QString() << QStringLiteral("7.5") << QStringLiteral("7.5");
        QTest::newRow("letters refused") << QString() << QStringLiteral("a7b") << QStringLiteral("7");
        QTest::newRow("blank and colon refused") << QString() << QStringLiteral("0 7:") << QStringLiteral("07");
        QTest::newRow("Cyrillic refused") << QString() << QStringLiteral("з7") << QStringLiteral("7");
    }

    void typing()
    {
        QFETCH(QString, start);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        FieldFixture f(24, start);
        typeText(f.edit(), typed);
        QCOMPARE(f.field.text(), text);
    }

    void controlKeys_data()
    {
        QTest::addColumn<int>("key");
        // Modifiers travel as int and are turned back into Qt flags in the test, which spares
        // registering another type for the table.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");

        QTest::newRow("Backspace edits") << int(Qt::Key_Backspace) << 0 << QStringLiteral("0");
        QTest::newRow("Enter refused") << int(Qt::Key_Return) << 0 << QStringLiteral("07");
        QTest::newRow("keypad Enter refused") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << QStringLiteral("07");
        QTest::newRow("Esc does nothing") << int(Qt::Key_Escape) << 0 << QStringLiteral("07");
        // A step writes the number anew, so the leading zero of "07" is lost: 7 + 1 is shown as
        // "8".
        QTest::newRow("Up steps to the plain number") << int(Qt::Key_Up) << 0 << QStringLiteral("8");
        QTest::newRow("Down steps to the plain number") << int(Qt::Key_Down) << 0 << QStringLiteral("6");
    }

    void controlKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        FieldFixture f(24, QStringLiteral("07"));
        f.edit()->setFocus();
        // Puts the cursor behind the "7" and clears any selection, so Backspace removes one digit
        // and leaves "0" instead of emptying the field.
        f.edit()->end(false);
        QTest::keyClick(f.edit(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.field.text(), text);
    }

    void escapeStaysInTheField()
    {
        FieldFixture f;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(f.edit(), &esc);
        // An ignored key press would be offered to the parent widgets, and in a dialog Esc would
        // close it. The plain window here doesn't take the key, so an accepted event means the
        // field kept it.
        QVERIFY(esc.isAccepted());
    }

    void stepping_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QString>("text");

        QTest::newRow("07 up gives 8") << QStringLiteral("07") << 1 << QStringLiteral("8");
        QTest::newRow("+7 down gives 6") << QStringLiteral("+7") << -1 << QStringLiteral("6");
        QTest::newRow("max stays") << QStringLiteral("24") << 1 << QStringLiteral("24");
        QTest::newRow("min stays") << QStringLiteral("0") << -1 << QStringLiteral("0");
        // A text that is no number steps from the minimum: 0 + 1 gives "1".
        QTest::newRow("not a number counts as min") << QStringLiteral("abc") << 1 << QStringLiteral("1");
        // The sum is clamped, and not the start value alone: 99 + 1 becomes 24, and in the next
        // row -5 - 1 becomes 0.
        QTest::newRow("out of range above clamps") << QStringLiteral("99") << 1 << QStringLiteral("24");
        QTest::newRow("out of range below clamps") << QStringLiteral("-5") << -1 << QStringLiteral("0");
        QTest::newRow("line break is not a number") << QStringLiteral("07\r\n") << 1 << QStringLiteral("1");
    }

    void stepping()
    {
        QFETCH(QString, start);
        QFETCH(int, delta);
        QFETCH(QString, text);
        FieldFixture f(24, start);
        f.edit()->setFocus();
        // The sign of delta picks the key here and the arrow button below, so both ways share one
        // table.
        QTest::keyClick(f.edit(), delta > 0 ? Qt::Key_Up : Qt::Key_Down);
        QCOMPARE(f.field.text(), text);

        // The arrow button steps the same way, once, on release.
        f.field.setText(start);
        QTest::mouseClick(f.arrowAt(delta > 0 ? f.upArrow() : f.downArrow()), Qt::LeftButton);
        QCOMPARE(f.field.text(), text);
    }

    // A minute or a second field (0..60) whose arrows write two digits.
    void steppingTwoDigits_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QString>("text");

        QTest::newRow("07 up gives 08") << QStringLiteral("07") << 1 << QStringLiteral("08");
        QTest::newRow("7 up gives 08") << QStringLiteral("7") << 1 << QStringLiteral("08");
        QTest::newRow("08 down gives 07") << QStringLiteral("08") << -1 << QStringLiteral("07");
        QTest::newRow("9 up gives 10") << QStringLiteral("9") << 1 << QStringLiteral("10");
        QTest::newRow("10 down gives 09") << QStringLiteral("10") << -1 << QStringLiteral("09");
        QTest::newRow("0 up gives 01") << QStringLiteral("0") << 1 << QStringLiteral("01");
        // The value can't go lower, yet the step still rewrites the text with two digits. A step
        // at the limit is therefore not the same as no step.
        QTest::newRow("0 down stays at the minimum, as 00") << QStringLiteral("0") << -1 << QStringLiteral("00");
        QTest::newRow("00 down stays 00") << QStringLiteral("00") << -1 << QStringLiteral("00");
        QTest::newRow("59 up gives the maximum") << QStringLiteral("59") << 1 << QStringLiteral("60");
        QTest::newRow("max stays") << QStringLiteral("60") << 1 << QStringLiteral("60");
        QTest::newRow("out of range above clamps") << QStringLiteral("99") << 1 << QStringLiteral("60");
        QTest::newRow("out of range below clamps") << QStringLiteral("-5") << -1 << QStringLiteral("00");
        QTest::newRow("not a number counts as min") << QStringLiteral("abc") << 1 << QStringLiteral("01");
        QTest::newRow("line break is not a number") << QStringLiteral("07\r\n") << 1 << QStringLiteral("01");
    }

    void steppingTwoDigits()
    {
        QFETCH(QString, start);
        QFETCH(int, delta);
        QFETCH(QString, text);
        FieldFixture f(60, start);
        // The width applies to texts written by a step. A start of "7" therefore goes up to "08",
        // while setValue(7) at the end still gives "7".
        f.field.setStepDigits(2);
        f.edit()->setFocus();
        QTest::keyClick(f.edit(), delta > 0 ? Qt::Key_Up : Qt::Key_Down);
        QCOMPARE(f.field.text(), text);

        f.field.setText(start);
        QTest::mouseClick(f.arrowAt(delta > 0 ? f.upArrow() : f.downArrow()), Qt::LeftButton);
        QCOMPARE(f.field.text(), text);
        // Typed texts and a plain value stay as they are.
        f.field.setValue(7);
        QCOMPARE(f.field.text(), QStringLiteral("7"));
    }

    void leavingClampsOnlyOutOfRange_data()
    {
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");

        QTest::newRow("99 minutes become 60") << 60 << QStringLiteral("99") << QStringLiteral("60");
        QTest::newRow("99 hours become 24") << 24 << QStringLiteral("99") << QStringLiteral("24");
        QTest::newRow("-3 becomes 0") << 24 << QStringLiteral("-3") << QStringLiteral("0");
        QTest::newRow("05 stays as typed") << 60 << QStringLiteral("05") << QStringLiteral("05");
        QTest::newRow("+5 stays as typed") << 60 << QStringLiteral("+5") << QStringLiteral("+5");
        QTest::newRow("60 stays") << 60 << QStringLiteral("60") << QStringLiteral("60");
        // Leaving clamps numbers and nothing else, whereas a step would treat this same text as
        // the minimum.
        QTest::newRow("not a number stays") << 60 << QStringLiteral("-") << QStringLiteral("-");
    }

    void leavingClampsOnlyOutOfRange()
    {
        QFETCH(int, max);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        FieldFixture f(max, QString());
        f.edit()->setFocus();
        QTest::keyClicks(f.edit(), typed);
        // Checked before the focus moves, to show that the clamping comes from leaving and not
        // from typing.
        QCOMPARE(f.field.text(), typed);
        // The move of the focus is what triggers the clamping; it works because the fixture's
        // window is active.
        f.other.setFocus(Qt::TabFocusReason);
        QCOMPARE(f.field.text(), text);
    }

    void pasteIsUnfiltered_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("shown");

        QTest::newRow("letters") << QStringLiteral("ab") << QStringLiteral("ab");
        // Both "x" and the line break pass, although typing refuses letters. The field keeps the
        // whole text and the line edit shows it up to the break.
        QTest::newRow("text after a lone LF kept") << QStringLiteral("x1\ny2") << QStringLiteral("x1");
        QTest::newRow("line breaks kept, first line shown")
            << QStringLiteral("07\r\n30\n") << QStringLiteral("07");
        QTest::newRow("long text") << QString(5000, QLatin1Char('9')) << QString(5000, QLatin1Char('9'));
    }

    void pasteIsUnfiltered()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, shown);
        FieldFixture f(24, QString());
        // The application's clipboard is shared, so its earlier content is lost and each row sets
        // its own before pasting.
        QApplication::clipboard()->setText(pasted);
        f.edit()->setFocus();
        QTest::keyClick(f.edit(), Qt::Key_V, Qt::ControlModifier);
        // Compares the held text first and the visible line after it: for "07\r\n30\n" the field
        // has all of it, and the edit has just "07".
        QCOMPARE(f.field.text(), pasted);
        QCOMPARE(f.edit()->text(), shown);
    }

    // A settings file may hold a line longer than QLineEdit's usual 32,767 characters;
    // a key typed at its end keeps all of it.
    void longRestoredLineSurvivesAnEdit()
    {
        const QString restored(60000, QLatin1Char('7'));
        FieldFixture f(24, restored);
        f.edit()->setFocus();
        // Moves the cursor to the end and drops a selection that focus may have made; otherwise
        // the typed "1" could replace the whole line.
        QTest::keyClick(f.edit(), Qt::Key_End);
        QTest::keyClicks(f.edit(), QStringLiteral("1"));
        QCOMPARE(f.field.text(), restored + QLatin1Char('1'));
    }

    void undecodableBytesShowAsReplacementAndStay()
    {
        const QString held = LocalText::decode("0\xCF\xF0");
        // Equal texts mean that no byte needed a replacement mark, so the rest would have nothing
        // to test.
        if (LocalText::forDisplay(held) == held)
            QSKIP("the ANSI code page decodes every byte: nothing here is undecodable");
        FieldFixture f(24, held);
        // The digit is shown as it is and each of the two bytes as one U+FFFD, while the field
        // goes on holding the original bytes in their escaped form.
        QCOMPARE(f.edit()->text(), QStringLiteral("0\uFFFD\uFFFD"));
        QCOMPARE(f.field.text(), held);
        // Moving through the text is no edit.
        f.edit()->setFocus();
        QTest::keyClick(f.edit(), Qt::Key_End);
        QCOMPARE(f.field.text(), held);
        // Once edited, the line is what the user sees and typed.
        QTest::keyClicks(f.edit(), QStringLiteral("7"));
        QCOMPARE(f.field.text(), QStringLiteral("0\uFFFD\uFFFD7"));
    }

    void lineBreaksKept()
    {
        FieldFixture f(24, QStringLiteral("07\r\n"));
        QCOMPARE(f.field.text(), QStringLiteral("07\r\n"));
        QCOMPARE(f.edit()->text(), QStringLiteral("07"));
        // Editing the line in view keeps what follows it.
        f.edit()->setFocus();
        // With the cursor at the start, the "1" lands before "07" and gives "107", and the CR LF
        // that isn't in view has to be added again behind it.
        f.edit()->home(false);
        QTest::keyClicks(f.edit(), QStringLiteral("1"));
        QCOMPARE(f.field.text(), QStringLiteral("107\r\n"));
    }

    void everyEditIsSignalled()
    {
        FieldFixture f(24, QString());
        // Attached after the fixture has set its text, so the count begins with the typing.
        QSignalSpy spy(&f.field, &SpinEdit::textChanged);
        f.edit()->setFocus();
        QTest::keyClicks(f.edit(), QStringLiteral("07"));
        // One signal per typed character, with none for the key releases. The last one carries the
        // whole text and not just the new digit.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.last().first().toString(), QStringLiteral("07"));
    }

    // Entering by keyboard or through an arrow selects the whole text; a click into the
    // text does not.
    void enteringSelects_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("selected");
        QTest::newRow("Tab") << QStringLiteral("tab") << QStringLiteral("07");
        QTest::newRow("pressing an arrow") << QStringLiteral("arrow") << QStringLiteral("07");
        QTest::newRow("a click into the text") << QStringLiteral("click") << QString();
    }

    void enteringSelects()
    {
        QFETCH(QString, way);
        QFETCH(QString, selected);
        FieldFixture f(24, QStringLiteral("07"));
        // The focus starts elsewhere, so that each of the three ways really enters the field.
        f.other.setFocus();
        if (way == QLatin1String("tab"))
            f.field.setFocus(Qt::TabFocusReason);
        else if (way == QLatin1String("arrow"))
            QTest::mousePress(f.arrowAt(f.upArrow()), Qt::LeftButton);
        else
            QTest::mouseClick(f.edit(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(f.edit()->hasFocus());
        // For the arrow this is checked with the button still down, because the step comes on
        // release and would rewrite the text.
        QCOMPARE(f.edit()->selectedText(), selected);
        // Lets go of the button, so that the arrow isn't left pressed with its repeat running.
        if (way == QLatin1String("arrow"))
            QTest::mouseRelease(f.arrowAt(f.upArrow()), Qt::LeftButton);
    }

    void holdingAnArrowRepeats()
    {
        // A maximum of 60 leaves room for many repeats; at the limit the value would stand still
        // and look like a pause.
        FieldFixture f(60, QStringLiteral("0"));
        QWidget *up = f.arrowAt(f.upArrow());
        QElapsedTimer clock;
        QList<qint64> steps; // when each step came, in ms after the press
        connect(&f.field, &SpinEdit::textChanged, this, [&] { steps << clock.elapsed(); });
        // Started before the press, so the first reading can't come out shorter than the real
        // delay.
        clock.start();
        QTest::mousePress(up, Qt::LeftButton, {}, QPoint(5, 3));
        // Runs the event loop until the third step, which is due about 600 ms after the press: at
        // 400, 500 and 600. The limit of 3000 ms leaves room for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(f.field.value() >= 3, 3000);
        // 400 ms, then every 100 ms. A coarse timer may come up to 5 % early, and its
        // deadline and these readings are cut to whole milliseconds: a step counts as on
        // time within 5 % and 2 ms.
        QVERIFY2(steps.at(0) >= 378, qPrintable(QString::number(steps.at(0))));
        // The lower bound is 100 ms less 5 % and 2 ms, that is 95 - 2 = 93. The upper bound is the
        // first delay's own lower bound, 400 - 20 - 2 = 378, and shows that the second gap is a
        // repeat and not another first delay.
        QVERIFY2(steps.at(1) - steps.at(0) >= 93 && steps.at(1) - steps.at(0) < 378,
                 qPrintable(QString::number(steps.at(1) - steps.at(0))));

        // Off the arrow the repeat pauses, back on it resumes.
        QMouseEvent off(QEvent::MouseMove, QPointF(5, 40), up->mapToGlobal(QPointF(5, 40)),
                        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        // Sent directly to the arrow with the left button reported as held, as a drag off the
        // button would arrive.
        QApplication::sendEvent(up, &off);
        const int paused = f.field.value();
        // Longer than three repeat periods, so a repeat that hadn't paused would have changed the
        // value by now.
        QTest::qWait(350);
        QCOMPARE(f.field.value(), paused);
        QMouseEvent back(QEvent::MouseMove, QPointF(5, 3), up->mapToGlobal(QPointF(5, 3)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(up, &back);
        QTRY_VERIFY_WITH_TIMEOUT(f.field.value() > paused, 2000);

        // Released off the arrow: no further step.
        QApplication::sendEvent(up, &off);
        const int released = f.field.value();
        // Released at y = 40, outside the arrow, where the release must not count as a click. The
        // wait of 250 ms then covers two repeat periods.
        QTest::mouseRelease(up, Qt::LeftButton, {}, QPoint(5, 40));
        QTest::qWait(250);
        QCOMPARE(f.field.value(), released);
    }

    void heightFitsTheFont()
    {
        // The dialog's font: the field comes out shorter than the 26 px designed, with the
        // whole line of text in view; a larger font makes it taller.
        SpinEdit field;
        field.setFont(msSansSerif(13, true));
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        // Kept for comparison with the larger font further down; the field sets this height by
        // itself, as no geometry is given here.
        const int small = field.height();
        QVERIFY2(small < 26, qPrintable(QString::number(small)));
        // Four pixels of the edit's height are left out of account, and the remainder must still
        // hold a full line of the font.
        QVERIFY(field.lineEdit()->height() - 4 >= field.fontMetrics().height());
        field.setFont(msSansSerif(24, true));
        // Read straight after setFont() without running the event loop, so the field has to adjust
        // its height at once when the font changes.
        QVERIFY(field.height() > small);
        QVERIFY(field.lineEdit()->height() - 4 >= field.fontMetrics().height());
    }
};

// Starts a full QApplication, which widgets, focus and the clipboard need; the tests therefore
// require a platform that can activate windows.
QTEST_MAIN(TestSpinEdit)
#include "tst_spinedit.moc"
