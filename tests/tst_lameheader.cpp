/*
 * Writes MP3 files into a temporary folder and compares what LameHeader::read finds in them. The
 * bytes come from the program's resources and are used whole, with a tag in front, with something
 * joined behind, or cut short. Three outcomes are told apart: a header with a known music length,
 * a header whose length is given as -1 because the stream does not end where it should, and no
 * result at all.
 */
#include "LameHeader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What make-mp3-kinds.py encoded: 0.25 s of a cosine.
constexpr double SignalSeconds = 0.25;

} // namespace

// What a file's first frame says of its encoder delay, padding and length, read from the
// files LAME and FFmpeg's name in its tag wrote, and from what only looks like them.
class TestLameHeader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The tests all write into this folder; when initTestCase fails, Qt Test runs none of them.
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    // What LAME wrote: the music is exactly the signal, once the delay and padding are out.
    void readsTheHeader_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("samplesPerFrame");

        // The length is given because the zero bytes would end a C string early. The last four
        // bytes are the tag's size, seven bits in each: 0, 0, 1, 0 makes 1 * 128 = 128.
        QByteArray id3("ID3\x04\x00\x00\x00\x00\x01\x00", 10); // 128 bytes follow
        id3 += QByteArray(128, '\0');
        QTest::newRow("MPEG-1 CBR") << QStringLiteral("m1-44100-mono-cbr") << QByteArray() << 44100 << 1152;
        QTest::newRow("MPEG-1 VBR stereo") << QStringLiteral("m1-48000-stereo-vbr") << QByteArray() << 48000 << 1152;
        QTest::newRow("MPEG-2 CBR") << QStringLiteral("m2-22050-mono-cbr") << QByteArray() << 22050 << 576;
        QTest::newRow("MPEG-2 VBR stereo") << QStringLiteral("m2-24000-stereo-vbr") << QByteArray() << 24000 << 576;
        // The same kind as the row above, so the tag in front must change none of the values.
        QTest::newRow("after an ID3v2 tag") << QStringLiteral("m2-24000-stereo-vbr") << id3 << 24000 << 576;
        QTest::newRow("FFmpeg's name in the tag") << QStringLiteral("m1-44100-stereo-cbr-lavc") << QByteArray() << 44100 << 1152;
    }

    void readsTheHeader()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, before);
        QFETCH(int, rate);
        QFETCH(int, samplesPerFrame);

        const QString fileName = tagged(kind, before);
        // Eight opening frames are asked for, and these files are long enough to have them: at
        // 44100 Hz the signal alone is 11025 samples, and 11025 / 1152 is more than nine frames.
        const std::optional<LameHeader::Found> found = LameHeader::read(fileName, 8);
        QVERIFY(found);
        QCOMPARE(found->header.sampleRate, rate);
        QCOMPARE(found->header.samplesPerFrame, samplesPerFrame);
        QCOMPARE(found->header.encoderDelay, 576);
        // The conversion drops the fraction: at 22050 Hz, 0.25 * 22050 = 5512.5 gives 5512.
        QCOMPARE(found->header.musicSamples(), qint64(SignalSeconds * rate));
        QCOMPARE(found->openingFrames, 8);
        QVERIFY(found->opening.startsWith(found->header.headerFrame));
    }

    // The header's count holds only where the stream really ends after it: the padding
    // of a file joined with another is no end.
    void countsOnlyWhereTheStreamEnds_data()
    {
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<bool>("chopLastFrame");
        QTest::addColumn<qint64>("music");

        QFile other(QStringLiteral(":/mp3kinds/m1-44100-stereo-cbr.mp3"));
        QVERIFY(other.open(QIODevice::ReadOnly));
        const QByteArray joined = other.readAll();
        // An ID3v1 tag is 128 bytes long: these three and 125 more.
        QByteArray id3v1("TAG");
        id3v1 += QByteArray(125, ' ');
        const qint64 signal = qint64(SignalSeconds * 44100);
        QTest::newRow("alone") << QByteArray() << false << signal;
        QTest::newRow("an ID3v1 tag after it") << id3v1 << false << signal;
        QTest::newRow("another file joined") << joined << false << qint64(-1);
        // The tag directly after the first stream must not pass for the end of the file, since
        // audio follows it.
        QTest::newRow("a tag, then another file") << id3v1 + joined << false << qint64(-1);
        QTest::newRow("cut short") << QByteArray() << true << qint64(-1);
    }

    void countsOnlyWhereTheStreamEnds()
    {
        QFETCH(QByteArray, after);
        QFETCH(bool, chopLastFrame);
        QFETCH(qint64, music);

        QFile source(QStringLiteral(":/mp3kinds/m1-44100-stereo-cbr-lavc.mp3"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QByteArray bytes = source.readAll();
        // The cut is at the end, so the header in front stays whole and is still found.
        if (chopLastFrame)
            bytes.chop(100);
        QFile file(m_folder.filePath(QStringLiteral("joined.mp3")));
        // The rows share one file name, so each must replace what the row before it wrote.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes + after);
        // Closing flushes the buffered bytes, which read() needs since it opens the file by name.
        file.close();
        const std::optional<LameHeader::Found> found = LameHeader::read(file.fileName(), 8);
        QVERIFY(found);
        // The delay holds in each row, even where the length is given up: it concerns the start of
        // the stream, not its end.
        QCOMPARE(found->header.encoderDelay, 576);
        QCOMPARE(found->header.musicSamples(), music);
    }

    void noHeaderFound_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QFile bare(QStringLiteral(":/mp3kinds/m1-44100-mono-cbr-noheader.mp3"));
        QVERIFY(bare.open(QIODevice::ReadOnly));
        QFile lame(QStringLiteral(":/mp3kinds/m1-44100-mono-cbr.mp3"));
        QVERIFY(lame.open(QIODevice::ReadOnly));
        QTest::newRow("no LAME tag") << bare.readAll();
        // Only the first 60 bytes, so the file begins like a good one but breaks off inside its
        // first frame.
        QTest::newRow("cut short in the header") << lame.read(60);
        // 4 + 4 + 8 = 16 bytes; without the length the string would stop at the first zero.
        QTest::newRow("not MPEG audio") << QByteArray("RIFF\0\0\0\0WAVEfmt ", 16);
        QTest::newRow("empty") << QByteArray();
    }

    void noHeaderFound()
    {
        QFETCH(QByteArray, bytes);
        QFile file(m_folder.filePath(QStringLiteral("bare.mp3")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        // A missing header is an empty optional, not a Found with default values.
        QVERIFY(!LameHeader::read(file.fileName(), 8));
    }

private:
    // A copy of a kind's file with `before` ahead of it.
    QString tagged(const QString &kind, const QByteArray &before)
    {
        QFile source(QStringLiteral(":/mp3kinds/%1.mp3").arg(kind));
        if (!source.open(QIODevice::ReadOnly))
            return {};
        QFile copy(m_folder.filePath(kind + QStringLiteral("-tagged.mp3")));
        if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        copy.write(before + source.readAll());
        // The destructor closes the copy on return, so its bytes are written out before the caller
        // reads it. An empty name means that one of the two files could not be opened.
        return copy.fileName();
    }

    // Deletes the folder and the files written into it when the test object is destroyed.
    QTemporaryDir m_folder;
};

QTEST_GUILESS_MAIN(TestLameHeader)
#include "tst_lameheader.moc"
