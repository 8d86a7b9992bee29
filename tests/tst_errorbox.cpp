/*
 * Checks the wording and the look of the program's error message box. A table of messages goes
 * straight through errorBoxText, while two further cases open a real box with showError and
 * inspect it from inside. Since showError blocks until the box closes, each of these queues a
 * zero-delay timer first; its callback runs in the box's own event loop, copies what it needs into
 * locals and clicks OK. The comparisons follow once showError has returned.
 */
#include "ErrorBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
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

        // The last character decides: the period inside 00.txt doesn't count, the final t does.
        QTest::newRow("file name gets a period") << QStringLiteral("Cannot open file 00.txt")
                                                 << QStringLiteral("Cannot open file 00.txt.");
        QTest::newRow("letter gets a period") << QStringLiteral("Stream write error")
                                              << QStringLiteral("Stream write error.");
        // Fails if only Latin letters were taken for letters.
        QTest::newRow("Cyrillic gets a period") << QStringLiteral("Мелодия не выбрана")
                                                << QStringLiteral("Мелодия не выбрана.");
        QTest::newRow("period stays single") << QStringLiteral("Done.") << QStringLiteral("Done.");
        QTest::newRow("exclamation mark kept") << QStringLiteral("Готово!!!")
                                               << QStringLiteral("Готово!!!");
        QTest::newRow("closing bracket kept") << QStringLiteral("(x)") << QStringLiteral("(x)");
        // An empty message must not turn into a lone period.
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
        // Must be queued before showError, which returns only after the click below. That also
        // keeps the locals captured by reference alive while the callback runs.
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen = true;
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            modality = box->windowModality();
            // A button's text may carry an & marking its shortcut key, as in &OK, depending on the
            // platform's style.
            for (QAbstractButton *button : box->buttons())
                buttons << button->text().remove(QLatin1Char('&'));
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

    // A file's name is shown as it stands, not read as markup: no big red letters.
    void markupInTheMessageIsText()
    {
        const QString name = QStringLiteral("<font color=red size=7>WAKE UP.mp3");
        QImage shown;
        QString text;
        int lineSpacing = 0;
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Qt's internal object name for the label holding the message. If it isn't found,
            // shown stays null and the check after the box closes fails.
            QLabel *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            if (label) {
                shown = label->grab().toImage();
                text = label->text();
                lineSpacing = label->fontMetrics().lineSpacing();
            }
            box->button(QMessageBox::Ok)->click();
        });
        ErrorBox(QStringLiteral("Звонтик")).showError(QStringLiteral("Cannot open file ") + name);
        QVERIFY(!shown.isNull());
        // The name ends in the digit 3, which gets a period as a letter does. A label returns its
        // string unchanged even when it renders it as markup, so the pixels have to be counted
        // too.
        QCOMPARE(text, QStringLiteral("Cannot open file ") + name + QLatin1Char('.'));
        int red = 0;
        int inked = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                // Each condition adds 1 or 0, so these are pixel counts.
                red += c.red() > 160 && c.green() < 90 && c.blue() < 90;
                inked += c.lightness() < 128;
            }
        }
        QCOMPARE(red, 0);
        // The tags themselves are drawn, in the box's own small font.
        QVERIFY2(shown.height() <= 3 * lineSpacing,
                 qPrintable(QStringLiteral("%1 px high, lines of %2 px").arg(shown.height()).arg(lineSpacing)));
        // A blank picture would also have no red, so some dark pixels are required, but only where
        // there are fonts to draw with.
        if (!QFontDatabase::families().isEmpty())
            QVERIFY(inked > 0);
    }
};

// Widgets need a QApplication, which the guiless variant doesn't create.
QTEST_MAIN(TestErrorBox)
#include "tst_errorbox.moc"
