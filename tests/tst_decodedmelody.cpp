#include "DecodedMelody.h"
#include "melodyfixtures.h"

#include <QAudioFormat>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace {

// What make-mp3-kinds.py encoded: 0.25 s of a cosine, loud from its first sample.
constexpr double SignalSeconds = 0.25;

struct Decoded
{
    QString failure;
    QByteArray bytes;
    LeadInProbe::Cut cut;
    bool openingDecoded = false;
};

constexpr int DecodeDeadlineMs = 20000;

Decoded decode(const QString &fileName, const QAudioFormat &format)
{
    Decoded result;
    DecodedMelody melody(fileName, format, 1 << 22);
    // What the decoder makes of the first frames is the point here, not how soon.
    melody.setLeadInGiveUpMs(DecodeDeadlineMs);
    QObject::connect(&melody, &DecodedMelody::failed, &melody,
                     [&](const QString &text) { result.failure = text; });
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, &melody, [&] {
        char chunk[4096];
        result.bytes += QByteArray(chunk, melody.read(chunk, sizeof chunk));
    });
    melody.start();
    reader.start(1);
    QElapsedTimer waited;
    waited.start();
    while (!melody.atEnd() && result.failure.isEmpty() && waited.elapsed() < DecodeDeadlineMs)
        QTest::qWait(5);
    if (result.failure.isEmpty() && !melody.atEnd())
        result.failure = QStringLiteral("still decoding after 20 s");
    result.cut = melody.cut();
    result.openingDecoded = melody.openingDecoded();
    return result;
}

} // namespace

// The melody's first real sample is the first one played: the encoder delay and the
// padding that a LAME header declares are left out exactly once, whether the platform's
// decoder already leaves them out or not; a file without that header plays as decoded.
class TestDecodedMelody : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    void startsAndEndsWithTheMusic_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("fileRate");
        QTest::addColumn<int>("outputRate");
        QTest::addColumn<int>("outputChannels");
        QTest::addColumn<bool>("header");

        struct Kind
        {
            const char *name;
            int rate;
            int channels;
        };
        const Kind kinds[] = {
            {"m1-44100-mono-cbr", 44100, 1},   {"m1-44100-stereo-cbr", 44100, 2},
            {"m1-44100-mono-vbr", 44100, 1},   {"m1-44100-stereo-vbr", 44100, 2},
            {"m1-48000-mono-cbr", 48000, 1},   {"m1-48000-stereo-cbr", 48000, 2},
            {"m1-48000-mono-vbr", 48000, 1},   {"m1-48000-stereo-vbr", 48000, 2},
            {"m2-22050-mono-cbr", 22050, 1},   {"m2-22050-stereo-cbr", 22050, 2},
            {"m2-22050-mono-vbr", 22050, 1},   {"m2-22050-stereo-vbr", 22050, 2},
            {"m2-24000-mono-cbr", 24000, 1},   {"m2-24000-stereo-cbr", 24000, 2},
            {"m2-24000-mono-vbr", 24000, 1},   {"m2-24000-stereo-vbr", 24000, 2},
            // FFmpeg's name in the tag: GStreamer's decoder keeps the lead-in, so it is cut.
            {"m1-44100-stereo-cbr-lavc", 44100, 2}, {"m1-48000-mono-vbr-lavc", 48000, 1},
            {"m2-22050-mono-cbr-lavc", 22050, 1},   {"m2-24000-stereo-vbr-lavc", 24000, 2},
        };
        for (const Kind &kind : kinds) {
            // At its own rate and channel count every sample counts; at the output's usual
            // rates, in stereo, through the decoder's converter.
            QList<int> outputs{kind.rate};
            for (const int usual : {48000, 44100}) {
                if (usual != kind.rate)
                    outputs << usual;
            }
            for (const int output : outputs) {
                const int outputChannels = output == kind.rate ? kind.channels : 2;
                QTest::addRow("%s at %d Hz, %d channels", kind.name, output, outputChannels)
                    << QString::fromLatin1(kind.name) << kind.rate << output << outputChannels << true;
            }
        }
        const Kind bare[] = {
            {"m1-44100-mono-cbr-noheader", 44100, 1},
            {"m1-48000-stereo-cbr-noheader", 48000, 2},
            {"m2-22050-mono-cbr-noheader", 22050, 1},
            {"m2-24000-stereo-cbr-noheader", 24000, 2},
        };
        for (const Kind &kind : bare)
            QTest::addRow("%s at %d Hz", kind.name, kind.rate)
                << QString::fromLatin1(kind.name) << kind.rate << kind.rate << kind.channels << false;
    }

    void startsAndEndsWithTheMusic()
    {
        QFETCH(QString, kind);
        QFETCH(int, fileRate);
        QFETCH(int, outputRate);
        QFETCH(int, outputChannels);
        QFETCH(bool, header);

        const QString fileName = copyOfKind(m_folder, kind);
        QVERIFY(!fileName.isEmpty());
        QAudioFormat format;
        format.setSampleFormat(QAudioFormat::Int16);
        format.setSampleRate(outputRate);
        format.setChannelCount(outputChannels);
        const Decoded decoded = decode(fileName, format);
        QCOMPARE(decoded.failure, QString());
        // Which of the two this platform's decoder is, for the record.
        if (decoded.cut == LeadInProbe::Cut{})
            qInfo("nothing cut: the decoder left the lead-in out itself, or there is none");
        else
            qInfo("cut: %lld frames skipped, %lld kept", decoded.cut.skip, decoded.cut.keep);

        const auto *samples = reinterpret_cast<const qint16 *>(decoded.bytes.constData());
        const qsizetype frames = decoded.bytes.size() / 2 / outputChannels;
        const qsizetype signal = qsizetype(SignalSeconds * fileRate) * outputRate / fileRate;
        QVERIFY2(frames > 0, "nothing decoded");
        if (header) {
            // The decoder was asked, not given up on.
            QVERIFY(decoded.openingDecoded);
            // The cosine's first peak, not the encoder's silence, comes first.
            QVERIFY2(std::abs(samples[0]) > 8000,
                     qPrintable(QStringLiteral("starts at %1").arg(samples[0])));
            // Neither the delay nor the padding is left, and no sample of the music is cut.
            // A resampler rounds each end by about an input sample; Qt's Windows decoder
            // also leaves the last 1.5 ms or so in Media Foundation's resampler.
            const qsizetype slack = outputRate == fileRate ? 0 : outputRate / 500;
            QVERIFY2(std::abs(frames - signal) <= slack,
                     qPrintable(QStringLiteral("%1 frames of %2").arg(frames).arg(signal)));
        } else {
            // Nothing says where the music starts: all of it is played, from the decoder's
            // first sample on.
            QVERIFY2(std::abs(samples[0]) < 2000,
                     qPrintable(QStringLiteral("starts at %1").arg(samples[0])));
            QVERIFY2(frames >= signal + 576, qPrintable(QStringLiteral("%1 frames").arg(frames)));
        }
    }

    // An FFmpeg-tagged file, whose lead-in the decoder keeps, joined with another: the
    // lead-in is cut and the rest plays to the stream's end, not to the header's count.
    void joinedFilePlaysToItsEnd_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("MPEG-1 CBR") << QStringLiteral("m1-44100-stereo-cbr-lavc") << 44100 << 2;
        QTest::newRow("MPEG-1 VBR") << QStringLiteral("m1-48000-mono-vbr-lavc") << 48000 << 1;
        QTest::newRow("MPEG-2 CBR") << QStringLiteral("m2-22050-mono-cbr-lavc") << 22050 << 1;
    }

    void joinedFilePlaysToItsEnd()
    {
        QFETCH(QString, kind);
        QFETCH(int, rate);
        QFETCH(int, channels);

        QFile source(QStringLiteral(":/mp3kinds/%1.mp3").arg(kind));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray one = source.readAll();
        QFile file(m_folder.filePath(kind + QStringLiteral("-joined.mp3")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(one + one + one);
        file.close();
        QAudioFormat format;
        format.setSampleFormat(QAudioFormat::Int16);
        format.setSampleRate(rate);
        format.setChannelCount(channels);
        const Decoded decoded = decode(file.fileName(), format);
        QCOMPARE(decoded.failure, QString());
        const auto *samples = reinterpret_cast<const qint16 *>(decoded.bytes.constData());
        const qsizetype frames = decoded.bytes.size() / 2 / channels;
        const qsizetype signal = qsizetype(SignalSeconds * rate);
        QVERIFY2(frames > 0, "nothing decoded");
        QVERIFY2(std::abs(samples[0]) > 8000,
                 qPrintable(QStringLiteral("starts at %1").arg(samples[0])));
        // All three copies' music, whatever the joins keep between them.
        QVERIFY2(frames >= 3 * signal, qPrintable(QStringLiteral("%1 frames of at least %2").arg(frames).arg(3 * signal)));
        // The last copy's cosine is heard in its last quarter second.
        qint64 loud = 0;
        for (qsizetype i = (frames - signal / 2) * channels; i < frames * channels; ++i)
            loud = std::max<qint64>(loud, std::abs(samples[i]));
        QVERIFY2(loud > 8000, qPrintable(QStringLiteral("its end peaks at %1").arg(loud)));
    }

    // However long the melody, the decoder runs ahead of a slow reader by the mark and a
    // buffer at most: here on every platform's decoder, Media Foundation's included.
    void queueStaysBoundedOverALongMelody()
    {
        QFile source(QStringLiteral(":/mp3kinds/m1-48000-stereo-cbr-noheader.mp3"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray one = source.readAll();
        QFile file(m_folder.filePath(QStringLiteral("long.mp3")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // About 10 s of music: five times the mark.
        for (int i = 0; i < 35; ++i)
            file.write(one);
        file.close();
        QAudioFormat format;
        format.setSampleRate(48000);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Int16);
        const qint64 mark = format.bytesForDuration(2'000'000);
        DecodedMelody melody(file.fileName(), format, mark);
        QString failure;
        connect(&melody, &DecodedMelody::failed, this, [&](const QString &text) { failure = text; });

        // A reader slower than the decoder, three times faster than real time, in small
        // steps as the player's feed reads: under Wine, Qt's decoder never got ahead of
        // one taking 16 kB every 10 ms, and the mark would go untested.
        qint64 read = 0;
        QTimer reader;
        reader.setTimerType(Qt::PreciseTimer);
        connect(&reader, &QTimer::timeout, this, [&] {
            char chunk[3 * 1024];
            read += melody.read(chunk, sizeof chunk);
        });
        melody.start();
        reader.start(5);
        QTRY_VERIFY_WITH_TIMEOUT(melody.atEnd() || !failure.isEmpty(), 60000);

        QCOMPARE(failure, QString());
        QCOMPARE(read, melody.decodedBytes());
        QVERIFY2(read >= format.bytesForDuration(8'500'000), qPrintable(QString::number(read)));
        // Full at times, never more than the mark and a buffer or two.
        QVERIFY2(melody.peakQueuedBytes() >= mark / 2, qPrintable(QString::number(melody.peakQueuedBytes())));
        QVERIFY2(melody.peakQueuedBytes() <= mark + 32 * 1024,
                 qPrintable(QString::number(melody.peakQueuedBytes())));
    }

    // A file that opens but holds no audio the decoder can read says so in one sentence,
    // the same on every platform, and nothing of it is read.
    void refusesWhatIsNotAudio_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");

        QFile lame(QStringLiteral(":/mp3kinds/m1-44100-mono-cbr.mp3"));
        QVERIFY(lame.open(QIODevice::ReadOnly));
        QByteArray noise(20000, '\0');
        quint32 state = 1;
        for (char &byte : noise) {
            state = state * 1664525u + 1013904223u;
            byte = char(state >> 24);
        }
        QTest::newRow("empty") << QByteArray() << QStringLiteral("Stream contains no data.");
        QTest::newRow("text") << QByteArray("These are not the notes you are looking for.\n") << QStringLiteral("Could not determine type of stream.");
        QTest::newRow("noise") << noise << QStringLiteral("Could not determine type of stream.");
        QTest::newRow("an MP3 cut short in its header") << lame.read(60) << QStringLiteral("Could not determine type of stream.");
    }

    void refusesWhatIsNotAudio()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QFile file(m_folder.filePath(QStringLiteral("not-audio.mp3")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        QAudioFormat format;
        format.setSampleRate(44100);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Int16);
        const Decoded decoded = decode(file.fileName(), format);
        QCOMPARE(decoded.failure, message);
        QCOMPARE(decoded.bytes.size(), 0);
    }

private:
    QTemporaryDir m_folder;
};

QTEST_GUILESS_MAIN(TestDecodedMelody)
#include "tst_decodedmelody.moc"
