/*
 * Checks the punctuation an error message gets and the box the user then sees. The table test
 * hands strings straight to errorBoxText and opens no window. The other test opens a real modal
 * box through ErrorBox::showError, which blocks, so a timer set beforehand reads the box from
 * inside its event loop and then closes it.
 */
#include "ErrorBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

class TestErrorBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void text_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");

        QTest::newRow("file name gets a period") << QStringLiteral("Cannot open file 00.txt")
                                                 << QStringLiteral("Cannot open file 00.txt.");
        QTest::newRow("letter gets a period") << QStringLiteral("Stream write error")
                                              << QStringLiteral("Stream write error.");
        QTest::newRow("Cyrillic gets a period") << QStringLiteral("Мелодия не выбрана")
                                                << QStringLiteral("Мелодия не выбрана.");
        QTest::newRow("period stays single") << QStringLiteral("Done.") << QStringLiteral("Done.");
        QTest::newRow("exclamation mark kept") << QStringLiteral("Готово!!!")
                                               << QStringLiteral("Готово!!!");
        QTest::newRow("closing bracket kept") << QStringLiteral("(x)") << QStringLiteral("(x)");
        // QCOMPARE takes a null and an empty QString as equal, so either result passes.
        QTest::newRow("empty stays empty") << QString() << QString();
    }

    void text()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(errorBoxText(message), shown);
    }

    // What the user sees: the title it was given, the critical icon, the text
    // and one OK button; the box is modal to the user and closes with OK.
    void theBoxAsShown()
    {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList buttons;
        Qt::WindowModality modality = Qt::NonModal;
        bool seen = false;
        // This must be queued before showError, which returns only once the box is closed. The
        // findings are copied into locals and compared afterwards, since a failing QCOMPARE in
        // here would leave only the lambda, with the box still open.
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // With no message box up, seen stays false and the test fails there.
            if (!box)
                return;
            seen = true;
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            modality = box->windowModality();
            // A mnemonic mark is dropped, so "&OK" and "OK" compare alike.
            for (QAbstractButton *button : box->buttons())
                buttons << button->text().remove(QLatin1Char('&'));
            // Ends the box's event loop; without the click showError would go on waiting.
            box->button(QMessageBox::Ok)->click();
        });
        ErrorBox(QStringLiteral("Звонтик")).showError(QStringLiteral("Cannot open file 00.txt"));
        QVERIFY(seen);
        QCOMPARE(title, QStringLiteral("Звонтик"));
        QCOMPARE(text, QStringLiteral("Cannot open file 00.txt."));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QStringList(QStringLiteral("OK")));
        QCOMPARE(modality, Qt::ApplicationModal);
    }
};

QTEST_MAIN(TestErrorBox)
#include "tst_errorbox.moc"
