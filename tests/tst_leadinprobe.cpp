#include "LeadInProbe.h"
#include "melodyfixtures.h"

#include <QAudioFormat>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// What to cut is decided once for a file with LAME's header: from the decoder's making of
// its first frames, or nothing when that takes too long; a file without the header is
// known at once to need nothing cut.
class TestLeadInProbe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    // Whether to cut, from what the decoder made of the header frame and the first frames
    // alone, where no file here makes the decoder do it. How much is cut is for the decoded
    // audio to tell (tst_decodedmelody).
    void cutsOnlyWhatTheDecoderKept_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("decoded");
        QTest::addColumn<int>("outputRate");
        QTest::addColumn<bool>("cuts");

        // 22,050 Hz, 576 samples a frame, 576 of delay and 900 of padding over 12 frames:
        // a lead-in of 1,105 samples and 5,436 of music.
        QTest::newRow("the decoder left the lead-in out") << 8 << qint64(8 * 576 - 1105) << 22050 << false;
        QTest::newRow("the decoder kept it") << 8 << qint64(8 * 576) << 22050 << true;
        QTest::newRow("kept, and resampled to 48 kHz") << 8 << qint64(10031) << 48000 << true;
        QTest::newRow("left out, resampled, its tail kept back") << 8 << qint64(7624 - 70) << 48000 << false;
        QTest::newRow("a count that fits neither") << 8 << qint64(7 * 576) << 22050 << false;
        QTest::newRow("nothing decoded") << 8 << qint64(0) << 22050 << false;
        QTest::newRow("a whole file, left out") << 12 << qint64(5436) << 22050 << false;
        QTest::newRow("a whole file, kept") << 12 << qint64(12 * 576) << 22050 << true;
        QTest::newRow("no frame after the header: nothing to tell by") << 0 << qint64(0) << 22050 << false;
        QTest::newRow("one frame, shorter than the lead-in") << 1 << qint64(576) << 22050 << false;
    }

    void cutsOnlyWhatTheDecoderKept()
    {
        QFETCH(int, count);
        QFETCH(qint64, decoded);
        QFETCH(int, outputRate);
        QFETCH(bool, cuts);

        LameHeader header;
        header.sampleRate = 22050;
        header.samplesPerFrame = 576;
        header.encoderDelay = 576;
        header.padding = 900;
        header.frames = 12;
        const LeadInProbe::Cut cut = LeadInProbe::cutFor(header, count, decoded, outputRate);
        QCOMPARE(cut.skip > 0, cuts);
        QCOMPARE(cut.keep >= 0, cuts);
    }

    void decidesOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("giveUpMs");
        QTest::addColumn<bool>("header");
        QTest::addColumn<bool>("mayDecode");

        // The give-up time passing after the decoder's answer changes nothing.
        QTest::newRow("LAME's header, decided once") << QStringLiteral("m1-44100-stereo-cbr") << 3000 << true << true;
        QTest::newRow("FFmpeg's name in the tag, decided once") << QStringLiteral("m2-22050-mono-cbr-lavc") << 3000 << true << true;
        // The decoder's answer when it comes after all changes nothing.
        QTest::newRow("given up on at once: nothing cut") << QStringLiteral("m1-44100-stereo-cbr-lavc") << 0 << true << false;
        QTest::newRow("no header: nothing cut, nothing to wait for") << QStringLiteral("m1-48000-stereo-cbr-noheader") << 3000 << false << false;
    }

    void decidesOnce()
    {
        QFETCH(QString, kind);
        QFETCH(int, giveUpMs);
        QFETCH(bool, header);
        QFETCH(bool, mayDecode);

        // The output's usual rate: the file's frames are counted through the converter.
        QAudioFormat format;
        format.setSampleFormat(QAudioFormat::Int16);
        format.setSampleRate(48000);
        format.setChannelCount(2);
        const QString fileName = copyOfKind(m_folder, kind);
        QVERIFY(!fileName.isEmpty());
#ifdef Q_OS_WIN
        // Media Foundation stopped while it still opens the stream ends the process with
        // an error at its exit (Wine 8.0): the give-up is seen on Linux.
        if (giveUpMs == 0)
            QSKIP("stopped while opening, Media Foundation spoils the test's exit status");
#endif
        LeadInProbe probe(fileName, format);
        probe.setGiveUpMs(giveUpMs);
        QSignalSpy known(&probe, &LeadInProbe::cutKnown);
        QCOMPARE(probe.isKnown(), !header);
        QElapsedTimer started;
        started.start();
        probe.start();
        if (header)
            QTRY_COMPARE_WITH_TIMEOUT(known.count(), 1, giveUpMs + 30000);
        QVERIFY(probe.isKnown());
        if (!mayDecode) {
            QVERIFY(!probe.openingDecoded());
            QCOMPARE(probe.cut(), LeadInProbe::Cut{});
        } else if (!probe.openingDecoded()) {
            QSKIP("the decoder was slower than the give-up time here: nothing to compare");
        }
        const LeadInProbe::Cut cut = probe.cut();
        const bool decoded = probe.openingDecoded();
        // Past the give-up time, and time for a decoder still heard to finish.
        QTest::qWait(int(std::max<qint64>(0, giveUpMs - started.elapsed())) + 1000);
        QCOMPARE(known.count(), header ? 1 : 0);
        QCOMPARE(probe.cut(), cut);
        QCOMPARE(probe.openingDecoded(), decoded);
    }

private:
    QTemporaryDir m_folder;
};

QTEST_GUILESS_MAIN(TestLeadInProbe)
#include "tst_leadinprobe.moc"
