#include "MelodyDecoder.h"
#include "melodyfixtures.h"

#include <QDataStream>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QList>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// What make-mp3-kinds.py encoded: 0.25 s of a cosine, loud from its first sample.
constexpr double SignalSeconds = 0.25;

struct Decoded
{
    QString failure;
    QByteArray bytes;
};

Decoded decode(const QString &fileName, int rate, int channels)
{
    Decoded result;
    MelodyDecoder melody;
    if (!melody.open(fileName, rate, channels)) {
        result.failure = melody.error();
        return result;
    }
    // In the small steps the player's feed reads in.
    char chunk[4096];
    for (;;) {
        const qint64 got = melody.read(chunk, sizeof chunk);
        if (got < 0) {
            result.failure = melody.error();
            break;
        }
        if (got == 0)
            break;
        result.bytes += QByteArray(chunk, got);
    }
    return result;
}

} // namespace

// The melody's first real sample is the first one played: the encoder delay and the
// padding that a LAME or Xing header declares are left out; a file without that header
// plays as decoded. At another rate than the file's it is resampled, to the same length.
class TestMelodyDecoder : public QObject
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
            {"m1-44100-stereo-cbr-lavc", 44100, 2}, {"m1-48000-mono-vbr-lavc", 48000, 1},
            {"m2-22050-mono-cbr-lavc", 22050, 1},   {"m2-24000-stereo-vbr-lavc", 24000, 2},
        };
        for (const Kind &kind : kinds) {
            // At its own rate and channel count every sample counts; at the usual device
            // rates, in stereo, and a headset's 16 kHz mono, through the resampler.
            QList<QPair<int, int>> outputs{{kind.rate, kind.channels}};
            for (const int usual : {48000, 44100}) {
                if (usual != kind.rate)
                    outputs.append({usual, 2});
            }
            outputs.append({16000, 1});
            for (const auto &[rate, channels] : outputs)
                QTest::addRow("%s at %d Hz, %d channels", kind.name, rate, channels)
                    << QString::fromLatin1(kind.name) << kind.rate << rate << channels << true;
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
        const Decoded decoded = decode(fileName, outputRate, outputChannels);
        QCOMPARE(decoded.failure, QString());
        const auto *samples = reinterpret_cast<const qint16 *>(decoded.bytes.constData());
        const qsizetype frames = decoded.bytes.size() / 2 / outputChannels;
        const qsizetype signal = qsizetype(SignalSeconds * fileRate) * outputRate / fileRate;
        QVERIFY2(frames > 0, "nothing decoded");
        if (header) {
            // The cosine's first peak, not the encoder's silence, comes first (a
            // resampler's filter takes a few samples to reach it).
            const int settle = outputRate == fileRate ? 1 : 8;
            int loudest = 0;
            for (int i = 0; i < settle * outputChannels; ++i)
                loudest = std::max(loudest, std::abs(int(samples[i])));
            QVERIFY2(loudest > 8000, qPrintable(QStringLiteral("starts at %1").arg(loudest)));
            // Neither the delay nor the padding is left, and no sample of the music is cut.
            const qsizetype slack = outputRate == fileRate ? 0 : 2;
            QVERIFY2(std::abs(frames - signal) <= slack,
                     qPrintable(QStringLiteral("%1 frames of %2").arg(frames).arg(signal)));
        } else {
            // Nothing says where the music starts: all of it is played, from the decoder's
            // first sample on.
            QVERIFY2(std::abs(samples[0]) < 2000, qPrintable(QStringLiteral("starts at %1").arg(samples[0])));
            QVERIFY2(frames >= signal + 576, qPrintable(QStringLiteral("%1 frames").arg(frames)));
        }
    }

    // A file of the same MP3 three times: the rest plays to the stream's end, not to the
    // first header's count.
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
        const Decoded decoded = decode(file.fileName(), rate, channels);
        QCOMPARE(decoded.failure, QString());
        const auto *samples = reinterpret_cast<const qint16 *>(decoded.bytes.constData());
        const qsizetype frames = decoded.bytes.size() / 2 / channels;
        const qsizetype signal = qsizetype(SignalSeconds * rate);
        QVERIFY2(frames > 0, "nothing decoded");
        QVERIFY2(std::abs(samples[0]) > 8000, qPrintable(QStringLiteral("starts at %1").arg(samples[0])));
        QVERIFY2(frames >= 3 * signal, qPrintable(QStringLiteral("%1 frames of at least %2").arg(frames).arg(3 * signal)));
        qint64 loud = 0;
        for (qsizetype i = (frames - signal / 2) * channels; i < frames * channels; ++i)
            loud = std::max<qint64>(loud, std::abs(samples[i]));
        QVERIFY2(loud > 8000, qPrintable(QStringLiteral("its end peaks at %1").arg(loud)));
    }

    // LAME's own file of a constant level from its first sample: no encoder silence before
    // it and not a sample of it cut, at its rate and resampled.
    void encoderDelayIsNotPlayed_data()
    {
        QTest::addColumn<int>("rate");
        QTest::newRow("at its own rate") << 44100;
        QTest::newRow("resampled to 48 kHz") << 48000;
    }

    void encoderDelayIsNotPlayed()
    {
        QFETCH(int, rate);
        if (QStandardPaths::findExecutable(QStringLiteral("lame")).isEmpty())
            QSKIP("needs lame (scripts/deps.sh test installs it)");
        const int frames = 44100;
        const QByteArray wav = monoWav(frames, [](int) { return qint16(12000); });
        QFile level(m_folder.filePath(QStringLiteral("level.wav")));
        QVERIFY(level.open(QIODevice::WriteOnly) && level.write(wav) == wav.size());
        level.close();
        const QString mp3 = m_folder.filePath(QStringLiteral("level.mp3"));
        QCOMPARE(QProcess::execute(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-b"),
                                                            QStringLiteral("64"), QStringLiteral("--cbr"),
                                                            level.fileName(), mp3}),
                 0);
        const Decoded decoded = decode(mp3, rate, 1);
        QCOMPARE(decoded.failure, QString());
        const auto *samples = reinterpret_cast<const qint16 *>(decoded.bytes.constData());
        const int settle = rate == 44100 ? 1 : 8;
        QVERIFY2(samples[settle - 1] > 6000, qPrintable(QString::number(samples[settle - 1])));
        QVERIFY2(std::abs(decoded.bytes.size() / 2 - qsizetype(frames) * rate / 44100) <= 2,
                 qPrintable(QString::number(decoded.bytes.size() / 2)));
    }

    // A minute of music decodes whole, its length known before a sample is read, however
    // little the header tells.
    void longMelodyWhole()
    {
        QFile source(QStringLiteral(":/mp3kinds/m1-48000-stereo-cbr-noheader.mp3"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray one = source.readAll();
        QFile file(m_folder.filePath(QStringLiteral("long.mp3")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (int i = 0; i < 240; ++i)
            file.write(one);
        file.close();
        MelodyDecoder melody;
        QVERIFY(melody.open(file.fileName(), 48000, 2, true));
        const qint64 lengthMs = melody.durationMs();
        qint64 read = 0;
        char chunk[16 * 1024];
        for (qint64 got; (got = melody.read(chunk, sizeof chunk)) > 0;)
            read += got;
        QVERIFY(melody.atEnd());
        QCOMPARE(melody.error(), QString());
        const qint64 decodedMs = read / 4 * 1000 / 48000;
        QVERIFY2(decodedMs > 60000, qPrintable(QString::number(decodedMs)));
        QVERIFY2(std::abs(lengthMs - decodedMs) < 50, qPrintable(QStringLiteral("%1 ms said, %2 decoded").arg(lengthMs).arg(decodedMs)));
    }

    // A file that opens but holds no MP3 says so in one sentence, and nothing of it is read.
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
        const Decoded decoded = decode(file.fileName(), 44100, 2);
        QCOMPARE(decoded.failure, message);
        QCOMPARE(decoded.bytes.size(), 0);
    }

private:
    QTemporaryDir m_folder;
};

QTEST_GUILESS_MAIN(TestMelodyDecoder)
#include "tst_melodydecoder.moc"
