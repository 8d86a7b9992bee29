#include "widgetfixtures.h"
#include "platform/DecodedMelody.h"
#include "platform/MediaPlayer.h"

#include <QAudioFormat>
#include <QProcess>
#include <QTimer>

#include <sys/stat.h>

namespace {

// An MP3 of a steady tone, made with GStreamer's encoder.
bool makeMp3(const QString &path, int seconds)
{
    const int buffers = seconds * 44100 / 1024;
    const int status = QProcess::execute(
        QStringLiteral("gst-launch-1.0"),
        {QStringLiteral("-q"), QStringLiteral("audiotestsrc"), QStringLiteral("wave=sine"),
         QStringLiteral("num-buffers=%1").arg(buffers), QStringLiteral("samplesperbuffer=1024"),
         QStringLiteral("!"), QStringLiteral("audio/x-raw,rate=44100,channels=1"),
         QStringLiteral("!"), QStringLiteral("lamemp3enc"), QStringLiteral("bitrate=64"),
         QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=%1").arg(path)});
    return status == 0 && QFileInfo(path).size() > 0;
}

QAudioFormat cdFormat()
{
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

} // namespace

class TestMediaPlayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void queueStaysBounded()
    {
        WorkingFolder folder;
        QVERIFY(makeMp3(folder.filePath(QStringLiteral("long.mp3")), 60));
        const QAudioFormat format = cdFormat();
        const qint64 mark = format.bytesForDuration(2'000'000);
        DecodedMelody melody(folder.filePath(QStringLiteral("long.mp3")), format, mark);
        QString failure;
        connect(&melody, &DecodedMelody::failed, this, [&](const QString &text) { failure = text; });

        // A reader slower than the decoder, faster than real time.
        qint64 read = 0;
        QTimer reader;
        connect(&reader, &QTimer::timeout, this, [&] {
            char chunk[16 * 1024];
            read += melody.read(chunk, sizeof chunk);
        });
        melody.start();
        reader.start(10);
        QTRY_VERIFY_WITH_TIMEOUT(melody.atEnd() || !failure.isEmpty(), 60000);

        QCOMPARE(failure, QString());
        QCOMPARE(read, melody.decodedBytes());
        const qint64 sixtySeconds = format.bytesForDuration(60'000'000);
        QVERIFY2(qAbs(read - sixtySeconds) < sixtySeconds / 50, qPrintable(QString::number(read)));
        // Full at times, never more than the mark and a buffer or two.
        QVERIFY2(melody.peakQueuedBytes() >= mark / 2, qPrintable(QString::number(melody.peakQueuedBytes())));
        QVERIFY2(melody.peakQueuedBytes() <= mark + 32 * 1024,
                 qPrintable(QString::number(melody.peakQueuedBytes())));
    }

    void openingFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");

        QTest::newRow("no melody file") << QStringLiteral("missing.mp3") << QStringLiteral("Resource not found.");
        QTest::newRow("empty path") << QString() << QStringLiteral("Resource not found.");
        QTest::newRow("a pipe") << QStringLiteral("pipe.mp3") << QStringLiteral("Could not open resource for reading.");
        QTest::newRow("a folder") << QStringLiteral("folder.mp3") << QStringLiteral("Could not open resource for reading.");
        QTest::newRow("not audio") << QStringLiteral("text.mp3") << QStringLiteral("Could not determine type of stream.");
    }

    void openingFailures()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        WorkingFolder folder;
        folder.write(QStringLiteral("text.mp3"), "These are not the notes you are looking for.\n");
        QVERIFY(::mkfifo("pipe.mp3", 0644) == 0);
        QVERIFY(QDir().mkdir(QStringLiteral("folder.mp3")));
        const QString path = name.isEmpty() ? QString() : folder.filePath(name);

        // Prepared ahead or not, one failure for the firing, and none while preparing.
        // Known at once, it is thrown by play() (the tick's boundary shows it); found by
        // the decoder later, it goes to the error box.
        for (const bool ahead : {false, true}) {
            ErrorRecorder errors;
            MediaPlayer player(errors);
            if (ahead) {
                player.prepare(path);
                QTest::qWait(500);
                QCOMPARE(errors.messages, QStringList());
            }
            QStringList seen;
            const QString thrown = failureOf([&] { player.play(path); });
            if (!thrown.isEmpty())
                seen << thrown;
            QTRY_VERIFY(seen.size() + errors.messages.size() >= 1);
            QTest::qWait(300);
            seen << errors.messages;
            QCOMPARE(seen, QStringList(message));
            QVERIFY(!player.isPlaying());
        }
    }
};

QTEST_GUILESS_MAIN(TestMediaPlayer)
#include "tst_mediaplayer.moc"
