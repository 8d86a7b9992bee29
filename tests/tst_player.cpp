#include "corefixtures.h"
#include "melodyfixtures.h"
#include "soundserver.h"
#include "LocalText.h"
#include "PlayerProtocol.h"
#include "AlarmPlayer.h"
#include "SoundOutput.h"

#include <QAudioFormat>
#include <QDataStream>
#include <QDateTime>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using PlayerProtocol::Event;

namespace {

QAudioFormat cdFormat()
{
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The player program, driven as the clock drives it; every line it says, and when.
class PlayerRun
{
public:
    explicit PlayerRun(const QProcessEnvironment &environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().chopped(1);
                events << PlayerProtocol::parseEvent(line);
                times << now();
            }
        });
        m_process.start(QStringLiteral(PLAYER_PROGRAM), {});
    }

    void prepare(const QString &path, qint64 dueMs)
    {
        send(PlayerProtocol::commandLine({PlayerProtocol::Command::Prepare, dueMs, path}));
    }
    void send(const QByteArray &line) { m_process.write(line); }
    void closeInput() { m_process.closeWriteChannel(); }
    bool waitForEnd(int ms)
    {
        QElapsedTimer waited;
        waited.start();
        while (m_process.state() != QProcess::NotRunning && waited.elapsed() < ms)
            QTest::qWait(20);
        return m_process.state() == QProcess::NotRunning;
    }
    bool ended() const { return m_process.state() == QProcess::NotRunning; }
    int exitCode() const { return m_process.exitCode(); }
    qint64 pid() const { return m_process.processId(); }

    // What it said, for a failure's message.
    QString said() const
    {
        QStringList lines;
        for (const Event &event : events)
            lines << QString::fromLatin1(PlayerProtocol::eventLine(event).trimmed());
        return lines.join(QLatin1String(" | "));
    }

    // What it said, its "alive" lines left out: how many there are depends on the
    // melody's length and the machine's pace (aliveWhilePlaying looks at them).
    QList<Event::Kind> kinds() const
    {
        QList<Event::Kind> result;
        for (const Event &event : events) {
            if (event.kind != Event::Alive)
                result << event.kind;
        }
        return result;
    }
    // The first line of that kind: a late start may have an "alive" before it.
    Event eventOf(Event::Kind kind) const
    {
        for (const Event &event : events) {
            if (event.kind == kind)
                return event;
        }
        return {};
    }
    qint64 timeOf(Event::Kind kind) const
    {
        for (int i = 0; i < events.size(); ++i) {
            if (events[i].kind == kind)
                return times[i];
        }
        return -1;
    }

    QList<Event> events;
    QList<qint64> times;

private:
    QProcess m_process;
};

using Kinds = QList<Event::Kind>;

// A stand-in for the system's outputs, for what a test can't make happen to a real one: an
// output that reports itself lost mid-stream (Windows on a device change), and a device
// that takes a while to come back, in a format of its own.
struct FakeDevice
{
    class Output : public SoundOutput
    {
    public:
        Output(FakeDevice *device, QObject *parent)
            : SoundOutput(parent)
            , m_device(device)
        {
        }
        bool open(int bufferMs) override
        {
            if (m_device->openMs > 0)
                QThread::msleep(ulong(m_device->openMs));
            if (now() < m_device->backAtMs)
                return false;
            m_format = m_device->format;
            m_buffer = m_format.bytesForDuration(qint64(bufferMs) * 1000);
            m_device->current = this;
            m_device->streams << QByteArray();
            m_stream = m_device->streams.size() - 1;
            return true;
        }
        QAudioFormat format() const override { return m_format; }
        qint64 bytesFree() override
        {
            const int frame = m_format.bytesPerFrame();
            return (m_buffer - (written() - played())) / frame * frame;
        }
        qint64 write(const char *data, qint64 size) override
        {
            if (m_lost)
                return -1;
            if (!m_clock.isValid())
                m_clock.start();
            // Run dry, it plays on from here in real time, as a sound server does.
            if (played() == written())
                m_dryBytes = clockBytes() - written();
            m_device->streams[m_stream].append(data, size);
            return size;
        }
        // Played in real time, as far as it has been given; the same as last said while
        // the device's word is late.
        qint64 positionUs() override
        {
            if (now() < m_device->stillUntilMs)
                return m_saidUs;
            return m_saidUs = m_format.durationForBytes(qint32(played()));
        }
        int leadMs() const override { return 0; }
        bool isLost() override { return m_lost; }
        void stop() override {}

        bool m_lost = false;

    private:
        qint64 written() const { return m_device->streams[m_stream].size(); }
        qint64 played() const
        {
            if (m_lost || !m_clock.isValid())
                return m_lostAt;
            const qint64 t = now();
            const FakeDevice &device = *m_device;
            if (t >= device.standFromMs && t < device.standUntilMs)
                return m_lostAt; // stands: plays nothing, takes nothing
            if (t >= device.standUntilMs && t < device.standUntilMs + RushMs) {
                // Makes up for the time it stood: takes all it is given at once.
                m_device->rushedTo = written();
                m_rushing = true;
                return m_lostAt = written();
            }
            if (std::exchange(m_rushing, false))
                m_dryBytes = clockBytes() - m_lostAt;
            return m_lostAt = std::min(written(), clockBytes() - m_dryBytes);
        }
        qint64 clockBytes() const
        {
            const int frame = m_format.bytesPerFrame();
            return qint64(m_format.bytesForDuration(m_clock.nsecsElapsed() / 1000)) / frame * frame;
        }

        FakeDevice *m_device;
        QAudioFormat m_format;
        qint64 m_buffer = 0;
        qsizetype m_stream = -1;
        QElapsedTimer m_clock;
        mutable qint64 m_lostAt = 0;
        mutable qint64 m_dryBytes = 0; // the device's time it spent with nothing to play
        mutable bool m_rushing = false;
        qint64 m_saidUs = 0;
    };

    // The output in use reports itself lost; none opens again for `ms` (-1: ever).
    void lose(qint64 ms)
    {
        current->m_lost = true;
        backAtMs = ms < 0 ? std::numeric_limits<qint64>::max() : now() + ms;
    }

    // How much of the melody (in seconds) went to stream `i`: its first to last sound.
    double heardIn(int i) const
    {
        const QByteArray &stream = streams[i];
        const auto *samples = reinterpret_cast<const qint16 *>(stream.constData());
        const qsizetype count = stream.size() / 2;
        qsizetype first = 0;
        while (first < count && qAbs(samples[first]) < 300)
            ++first;
        qsizetype last = count;
        while (last > first && qAbs(samples[last - 1]) < 300)
            --last;
        return double(last - first) / format.channelCount() / format.sampleRate();
    }

    // The pitch stream `i` starts with: its zero crossings over 0.1 s just after its first
    // sound; 0 when it holds none.
    double firstHzIn(int i) const
    {
        const QByteArray &stream = streams[i];
        const auto *samples = reinterpret_cast<const qint16 *>(stream.constData());
        const int channels = format.channelCount();
        const qsizetype frames = stream.size() / 2 / channels;
        qsizetype first = 0;
        while (first < frames && qAbs(samples[first * channels]) < 300)
            ++first;
        const qsizetype from = first + format.sampleRate() / 200;
        const qsizetype to = from + format.sampleRate() / 10;
        if (to > frames)
            return 0;
        int crossings = 0;
        for (qsizetype f = from + 1; f < to; ++f)
            crossings += (samples[(f - 1) * channels] < 0) != (samples[f * channels] < 0);
        return crossings / 2.0 / 0.1;
    }

    // The longest run of digital silence (in ms) between the first and the last sound
    // stream `i` was given.
    double longestSilenceIn(int i) const
    {
        const QByteArray &stream = streams[i];
        const auto *samples = reinterpret_cast<const qint16 *>(stream.constData());
        const int channels = format.channelCount();
        const qsizetype frames = stream.size() / 2 / channels;
        const auto loud = [&](qsizetype f) { return qAbs(samples[f * channels]) >= 300; };
        const auto silent = [&](qsizetype f) {
            for (int c = 0; c < channels; ++c) {
                if (samples[f * channels + c] != 0)
                    return false;
            }
            return true;
        };
        qsizetype first = 0;
        while (first < frames && !loud(first))
            ++first;
        qsizetype last = frames;
        while (last > first && !loud(last - 1))
            --last;
        qsizetype longest = 0;
        qsizetype run = 0;
        for (qsizetype f = first; f < last; ++f) {
            run = silent(f) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return double(longest) * 1000 / format.sampleRate();
    }

    QAudioFormat format = cdFormat();
    qint64 backAtMs = 0;
    int openMs = 0; // each open takes this long, whether it opens or not
    qint64 stillUntilMs = 0; // till then its position is as last said
    // A sound server that stands still from standFromMs to standUntilMs, and then, for
    // RushMs, takes whatever it is given at once: as PulseAudio's sink makes up for the
    // time it lost. What it took so is the stream up to rushedTo: heard as a scrap.
    static constexpr int RushMs = 50;
    qint64 standFromMs = std::numeric_limits<qint64>::max();
    qint64 standUntilMs = std::numeric_limits<qint64>::max();
    qint64 rushedTo = 0;
    Output *current = nullptr;
    QList<QByteArray> streams; // what each output opened was given
};

// A file of two MP3s joined: `first` seconds of a tone with LAME's header, which counts
// only those, then `rest` seconds of another.

// An MP3 of this WAV with LAME's header, which the decoder honours: no silence before or
// after it.
bool lameMp3(const QString &path, const QByteArray &wav)
{
    if (QStandardPaths::findExecutable(QStringLiteral("lame")).isEmpty())
        return false;
    const QString wavPath = path + QStringLiteral(".wav");
    QFile file(wavPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size())
        return false;
    file.close();
    const int status = QProcess::execute(QStringLiteral("lame"),
                                         {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("64"),
                                          QStringLiteral("--cbr"), wavPath, path});
    QFile::remove(wavPath);
    return status == 0;
}

// An MP3 of `ms` of a 440 Hz tone with LAME's header: no silence before, in or after it.
bool makeToneMp3(const QString &path, int ms)
{
    return lameMp3(path, monoWav(ms * 441 / 10, [](int i) {
        return qint16(12000 * std::sin(i * 2 * M_PI * 440 / 44100));
    }));
}

// A melody of NoteCount notes of NoteMs each, note n at noteHz(n), with LAME's header: a
// stretch of what an output took tells where in the melody it is from.
constexpr int NoteCount = 8;
constexpr int NoteMs = 500;
double noteHz(int note)
{
    return 330.0 + 60.0 * note;
}

bool makeNotesMp3(const QString &path)
{
    const int noteFrames = NoteMs * 441 / 10;
    double phase = 0;
    return lameMp3(path, monoWav(NoteCount * noteFrames, [&](int i) {
        phase += 2 * M_PI * noteHz(i / noteFrames) / 44100;
        return qint16(12000 * std::sin(phase));
    }));
}

// An MP3 of a second of a tone, then a gigabyte of nothing (no disk space: a hole in the
// file) and another second of it: the file breaks off into what is no MP3.
bool makeBrokenOffMp3(const QString &path)
{
    const QString part = path + QStringLiteral(".part.mp3");
    if (!makeMp3(part, 1))
        return false;
    QFile tone(part);
    QFile file(path);
    if (!tone.open(QIODevice::ReadOnly) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray second = tone.readAll();
    tone.remove();
    return file.write(second) == second.size() && file.resize(second.size() + (qint64(1) << 30))
        && file.seek(file.size()) && file.write(second) == second.size();
}

bool makeJoinedMp3(const QString &path, int first, int rest)
{
    if (QStandardPaths::findExecutable(QStringLiteral("lame")).isEmpty())
        return false;
    const QByteArray wav = monoWav(first * 44100, [](int i) {
        return qint16(12000 * std::sin(i * 2 * M_PI * 440 / 44100));
    });
    const QString wavPath = path + QStringLiteral(".wav");
    const QString head = path + QStringLiteral(".head.mp3");
    const QString tail = path + QStringLiteral(".tail.mp3");
    QFile wavFile(wavPath);
    if (!wavFile.open(QIODevice::WriteOnly) || wavFile.write(wav) != wav.size())
        return false;
    wavFile.close();
    if (QProcess::execute(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-b"),
                                                   QStringLiteral("64"), QStringLiteral("--cbr"),
                                                   wavPath, head})
            != 0
        || !makeMp3(tail, rest))
        return false;
    QFile a(head), b(tail), joined(path);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly)
        || !joined.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = joined.write(a.readAll() + b.readAll()) > 0;
    QFile::remove(wavPath);
    QFile::remove(head);
    QFile::remove(tail);
    return written;
}

// A player prepared for a melody of `seconds`, due shortly, with a sound server of its own.
struct Prepared
{
    // The melody's name as the file system holds it.
    // dueInMs: how far ahead of now the melody is due (negative: that far past).
    // make: how the melody is made, instead of a tone of `seconds`.
    explicit Prepared(int seconds, const QByteArray &name = "a.mp3", qint64 dueInMs = scaled(1500),
                      const std::function<bool(const QString &)> &make = {})
        : path(LocalText::decodeFileName(QFile::encodeName(folder.path()) + '/' + name))
    {
        QVERIFY(server.isRunning());
        const QString made = folder.filePath(QStringLiteral("made.mp3"));
        QVERIFY(make ? make(made) : makeMp3(made, seconds));
        QVERIFY(::rename(QFile::encodeName(made).constData(), LocalText::encodeFileName(path).constData()) == 0);
        // From when the melody is there: a slow encoder doesn't eat into the lead.
        due = now() + dueInMs;
        run.prepare(path, due);
    }
    // QTemporaryDir can't see a name that isn't UTF-8 to remove it.
    ~Prepared() { ::unlink(LocalText::encodeFileName(path).constData()); }

    SoundServer server;
    TestFolder folder;
    const QString path;
    PlayerRun run{server.environment()};
    qint64 due = 0;
};

} // namespace

class TestPlayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Which files can't be opened at all is tst_melodyfile's; here, that the real player
    // asks it before a decoder sees the file, says so once and ends.
    void openingFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");

        QTest::newRow("no melody file") << QStringLiteral("missing.mp3") << QStringLiteral("Resource not found.");
        QTest::newRow("a pipe") << QStringLiteral("pipe.mp3") << QStringLiteral("Could not open resource for reading.");
        QTest::newRow("a folder") << QStringLiteral("folder.mp3") << QStringLiteral("Could not open resource for reading.");
        QTest::newRow("not audio") << QStringLiteral("text.mp3") << QStringLiteral("Could not determine type of stream.");
    }

    void openingFailures()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        SoundServer server;
        QVERIFY(server.isRunning());
        WorkingFolder folder;
        folder.write(QStringLiteral("text.mp3"), "These are not the notes you are looking for.\n");
        QVERIFY(::mkfifo("pipe.mp3", 0644) == 0);
        QVERIFY(QDir().mkdir(QStringLiteral("folder.mp3")));

        PlayerRun run(server.environment());
        run.prepare(folder.filePath(name), now() + 3000);
        // Said once, then the player ends by itself.
        QVERIFY(run.waitForEnd(scaled(5000)));
        QCOMPARE(run.events, (QList<Event>{{Event::Failed, -1, message}}));
        QCOMPARE(run.exitCode(), 0);
    }

    // The libraries' teardown at exit could abort the process (a libpulse assertion),
    // about one run in three: over twenty runs, every one ends cleanly.
    void endsCleanlyEveryTime()
    {
        SoundServer server;
        QVERIFY(server.isRunning());
        TestFolder folder;
        folder.write(QStringLiteral("text.mp3"), "These are not the notes you are looking for.\n");
        for (int i = 0; i < 20; ++i) {
            PlayerRun run(server.environment());
            run.prepare(folder.filePath(QStringLiteral("text.mp3")), now() + 3000);
            QVERIFY(run.waitForEnd(scaled(5000)));
            QCOMPARE(run.kinds(), Kinds{Event::Failed});
            QCOMPARE(run.exitCode(), 0);
        }
    }

    void noSoundServer()
    {
        WorkingFolder folder;
        QVERIFY(makeMp3(folder.filePath(QStringLiteral("a.mp3")), 1));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_SERVER"),
                           QStringLiteral("unix:") + folder.filePath(QStringLiteral("no-server")));
        PlayerRun run(environment);
        run.prepare(folder.filePath(QStringLiteral("a.mp3")), now() + 3000);
        QVERIFY(run.waitForEnd(scaled(5000)));
        QCOMPARE(run.events,
                 (QList<Event>{{Event::Failed, -1, QStringLiteral("Could not open audio device for playback.")}}));
    }

    // How long the output has taken nothing is measured on the monotonic clock: the wall
    // clock set an hour forward or back mid-melody (a time server's first answer after a
    // boot, the user) is no stall, and the melody plays on to its end. The wall clock is
    // moved for the player alone, by libfaketime reading its offset from a file.
    void wallClockStepIsNoStall_data()
    {
        QTest::addColumn<QByteArray>("offset");
        QTest::newRow("an hour forward") << QByteArray("+3600");
        QTest::newRow("an hour back") << QByteArray("-3600");
    }

    void wallClockStepIsNoStall()
    {
        QFETCH(QByteArray, offset);
        // Found by the build; "-NOTFOUND" when it isn't installed.
        const QString faketime = QStringLiteral(FAKETIME_LIBRARY);
        QVERIFY2(QFile::exists(faketime), "libfaketime is missing: scripts/deps.sh test installs it");
        SoundServer server;
        QVERIFY(server.isRunning());
        WorkingFolder folder;
        const QString melody = folder.filePath(QStringLiteral("a.mp3"));
        QVERIFY(makeMp3(melody, 8));
        const QString offsetFile = folder.filePath(QStringLiteral("offset"));
        folder.write(QStringLiteral("offset"), "+0\n");
        QProcessEnvironment environment = server.environment();
        environment.insert(QStringLiteral("LD_PRELOAD"), faketime);
        environment.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), offsetFile);
        environment.insert(QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        // Under AddressSanitizer the preloaded library comes before its runtime.
        const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           asan + (asan.isEmpty() ? QString() : QStringLiteral(":"))
                               + QStringLiteral("verify_asan_link_order=0"));
        PlayerRun run(environment);
        run.prepare(melody, 0);
        run.send(PlayerProtocol::commandLine({PlayerProtocol::Command::Play, 0, {}}));
        QTRY_VERIFY_WITH_TIMEOUT(run.timeOf(Event::Started) >= 0, scaled(5000));
        QTest::qWait(1500);
        folder.write(QStringLiteral("offset"), offset + '\n');
        QVERIFY2(run.waitForEnd(scaled(8000 + PlayerMachine::StallMs + 4000)), qPrintable(run.said()));
        QCOMPARE(run.kinds(), (Kinds{Event::Ready, Event::Started, Event::Ended}));
        // It ended when the melody did, not cut short (a loaded machine may end it late).
        const qint64 played = run.timeOf(Event::Ended) - run.timeOf(Event::Started);
        qInfo("ended %lld ms after its start", played);
        QVERIFY2(played > 7500 && played < scaled(8000 + PlayerMachine::StallMs),
                 qPrintable(QString::number(played)));
    }

    // A server that takes the connection and then answers nothing holds the output's
    // opening inside the sound library: the player says it is the output's failure
    // itself, before the clock would give up on a player that says nothing, and ends.
    void unansweringServerIsTheOutputsFailure()
    {
        SoundServer server;
        QVERIFY(server.isRunning());
        WorkingFolder folder;
        QVERIFY(makeMp3(folder.filePath(QStringLiteral("a.mp3")), 1));
        server.pause();
        PlayerRun run(server.environment());
        QElapsedTimer waited;
        waited.start();
        run.prepare(folder.filePath(QStringLiteral("a.mp3")), 0);
        const bool ended = run.waitForEnd(scaled(AlarmPlayer::OpenDeadlineMs + 4000));
        server.resume();
        QVERIFY2(ended, qPrintable(run.said()));
        QCOMPARE(run.events,
                 (QList<Event>{{Event::Failed, -1, QStringLiteral("Could not open audio device for playback.")}}));
        QVERIFY(waited.elapsed() >= AlarmPlayer::OpenDeadlineMs);
    }

    void placedOnTheSecondAndEnded_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("plain name") << QByteArray("a.mp3");
        QTest::newRow("Windows-1251 name, not UTF-8") << QByteArray("\xD3\xF2\xF0\xEE.mp3");
        QTest::newRow("blanks, a line break, a percent sign") << QByteArray("Утро 100%\n2.mp3");
    }

    void placedOnTheSecondAndEnded()
    {
        QFETCH(QByteArray, name);
        Prepared prepared(2, name);
        auto &[server, folder, path, run, due] = prepared;
        QVERIFY(run.waitForEnd(scaled(8000)));
        QCOMPARE(run.kinds(), (Kinds{Event::Ready, Event::Started, Event::Ended}));
        QVERIFY2(run.timeOf(Event::Ready) < due - 500, "ready well ahead of the second");
        // The first sample is handed over about one output buffer ahead of the second.
        const qint64 started = run.timeOf(Event::Started) - due;
        QVERIFY2(started > -500 && started <= scaled(100), qPrintable(QString::number(started)));
        const qint64 length = run.eventOf(Event::Started).lengthMs;
        QVERIFY2(qAbs(length - 2000) < 100, qPrintable(QString::number(length)));
        // Ended once the output has played all of it, not before.
        QVERIFY(run.timeOf(Event::Ended) >= due + length);
        QVERIFY(run.timeOf(Event::Ended) < due + length + scaled(2000));
        QCOMPARE(run.exitCode(), 0);
    }

    // A header that counts only the first of two joined files says 2 s: the length said is
    // that of all its frames, and the melody plays on to its real end, saying "alive" every
    // few seconds from its start to its end, so the clock can tell it from a hung one
    // (a length is still only a hint to the clock).
    void aliveWhilePlaying()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("lame")).isEmpty())
            QSKIP("needs lame (scripts/deps.sh test installs it)");
        Prepared prepared(0, "a.mp3", scaled(1500),
                          [](const QString &made) { return makeJoinedMp3(made, 2, 10); });
        auto &[server, folder, path, run, due] = prepared;
        QVERIFY2(run.waitForEnd(scaled(20000)), qPrintable(run.said()));
        QCOMPARE(run.kinds(), (Kinds{Event::Ready, Event::Started, Event::Ended}));
        QCOMPARE(run.exitCode(), 0);
        const qint64 length = run.eventOf(Event::Started).lengthMs;
        QVERIFY2(qAbs(length - 12000) < 100, qPrintable(QString::number(length)));
        QVERIFY2(run.timeOf(Event::Ended) >= due + 11500, qPrintable(QString::number(run.timeOf(Event::Ended) - due)));

        // From "started" on, a line at least every AliveMs (and a late feed timer's worth),
        // and not more often: a few a minute.
        const qsizetype started = run.events.indexOf(run.eventOf(Event::Started));
        QCOMPARE(run.events.size() - started, 4); // started, alive, alive, ended
        for (qsizetype i = started + 1; i < run.events.size(); ++i) {
            const qint64 gap = run.times[i] - run.times[i - 1];
            QVERIFY2(gap <= PlayerProtocol::AliveMs + scaled(1000), qPrintable(run.said()));
            if (run.events[i].kind == Event::Alive)
                QVERIFY2(gap >= PlayerProtocol::AliveMs / 2, qPrintable(QString::number(gap)));
        }
    }

    // A due moment more than the catch-up minute past, whether the player was told so or
    // was stopped across it (as a suspend stops it): it doesn't start by itself, says
    // nothing more, and waits with its output open for the clock's word. Within the minute
    // it starts at once, late.
    void overdueWaitsForTheClock_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<int>("lateSeconds");
        QTest::addColumn<bool>("startsByItself");

        QTest::newRow("told its due moment two hours past: silent") << false << 7200 << false;
        QTest::newRow("told its due moment 61 s past: silent") << false << 61 << false;
        QTest::newRow("told its due moment 20 s past: starts at once") << false << 20 << true;
        QTest::newRow("stopped across its due moment for 62 s: silent") << true << 62 << false;
    }

    void overdueWaitsForTheClock()
    {
        QFETCH(bool, stopped);
        QFETCH(int, lateSeconds);
        QFETCH(bool, startsByItself);
        const qint64 lateMs = qint64(lateSeconds) * 1000;
        // Stopped: far enough ahead for a slow start to be ready before its due moment.
        Prepared prepared(1, "a.mp3", stopped ? qint64(scaled(6000)) : -lateMs);
        auto &[server, folder, path, run, due] = prepared;
        if (stopped) {
            QTRY_VERIFY_WITH_TIMEOUT(!run.kinds().isEmpty(), scaled(5000));
            QCOMPARE(run.kinds(), Kinds{Event::Ready});
            QVERIFY(now() < due - 200);
            QCOMPARE(::kill(pid_t(run.pid()), SIGSTOP), 0);
            while (now() < due + lateMs)
                QTest::qWait(200);
            QCOMPARE(::kill(pid_t(run.pid()), SIGCONT), 0);
        }
        const qint64 woken = now();
        if (startsByItself) {
            QVERIFY2(run.waitForEnd(scaled(5000)), qPrintable(run.said()));
            QCOMPARE(run.kinds(), (Kinds{Event::Ready, Event::Started, Event::Ended}));
            QVERIFY2(run.timeOf(Event::Started) - woken < scaled(1500),
                     qPrintable(QString::number(run.timeOf(Event::Started) - woken)));
            return;
        }
        // Long enough to be ready and to have started many times over.
        QTest::qWait(scaled(2500));
        QVERIFY2(!run.ended(), qPrintable(run.said()));
        QCOMPARE(run.kinds(), Kinds{Event::Ready});
        // The clock decides: "play" sounds it, at once.
        const qint64 told = now();
        run.send("play\n");
        QVERIFY2(run.waitForEnd(scaled(5000)), qPrintable(run.said()));
        QCOMPARE(run.kinds(), (Kinds{Event::Ready, Event::Started, Event::Ended}));
        QVERIFY(run.timeOf(Event::Started) - told < scaled(1000));
        QCOMPARE(run.exitCode(), 0);
    }

    void endsWhenToldOrLeft_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("beforeTheSecond");

        QTest::newRow("release before the second") << QStringLiteral("release") << true;
        QTest::newRow("release while playing") << QStringLiteral("release") << false;
        QTest::newRow("input closed while playing: the clock is gone") << QStringLiteral("close") << false;
        QTest::newRow("input closed before the second") << QStringLiteral("close") << true;
        QTest::newRow("a command it doesn't know") << QStringLiteral("stop") << false;
    }

    void endsWhenToldOrLeft()
    {
        QFETCH(QString, how);
        QFETCH(bool, beforeTheSecond);
        Prepared prepared(10);
        auto &[server, folder, path, run, due] = prepared;
        QTRY_VERIFY_WITH_TIMEOUT(now() >= (beforeTheSecond ? due - scaled(700) : due + 500), scaled(5000));
        QVERIFY(!run.ended());
        const qint64 told = now();
        if (how == QLatin1String("close"))
            run.closeInput();
        else
            run.send(how.toUtf8() + '\n');
        QVERIFY(run.waitForEnd(scaled(1000)));
        QVERIFY(now() - told < scaled(1000));
        QCOMPARE(run.kinds(), beforeTheSecond ? (Kinds{Event::Ready}) : (Kinds{Event::Ready, Event::Started}));
    }

    // What sounds is the file as it is at the second.
    void fileChangedSincePrepared_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<Kinds>("kinds");
        QTest::addColumn<QString>("message");

        QTest::newRow("moved away and back") << QStringLiteral("back") << Kinds{Event::Ready, Event::Started, Event::Ended} << QString();
        // Found before a sample of it goes out: never said started, so the clock can ring
        // its sample melody instead.
        QTest::newRow("replaced by one that isn't audio") << QStringLiteral("text") << Kinds{Event::Ready, Event::Failed}
                                                     << QStringLiteral("Could not determine type of stream.");
        QTest::newRow("deleted") << QStringLiteral("delete") << Kinds{Event::Ready, Event::Failed}
                                 << QStringLiteral("Resource not found.");
    }

    void fileChangedSincePrepared()
    {
        QFETCH(QString, change);
        QFETCH(Kinds, kinds);
        QFETCH(QString, message);
        // Far enough ahead for the change to be over before the second on a busy machine,
        // where the player may take a second to say ready.
        Prepared prepared(1, "a.mp3", scaled(4000));
        auto &[server, folder, path, run, due] = prepared;
        QTRY_VERIFY_WITH_TIMEOUT(run.kinds() == Kinds{Event::Ready}, 5000);
        if (change == QLatin1String("back")) {
            QVERIFY(QFile::rename(path, path + QStringLiteral(".away")));
            QTest::qWait(300);
            QVERIFY(QFile::copy(path + QStringLiteral(".away"), path));
        } else {
            QVERIFY(QFile::remove(path));
            if (change == QLatin1String("text"))
                folder.write(QStringLiteral("a.mp3"), "not a melody\n");
        }
        QVERIFY2(now() < due, "the file was changed before its second");
        QVERIFY(run.waitForEnd(int(due - now() + scaled(6000))));
        QCOMPARE(run.kinds(), kinds);
        if (!message.isEmpty())
            QCOMPARE(run.events.last().text, message);
    }

    // An output that reports itself lost mid-melody is opened again, and the melody plays
    // on where its time is by then: what would have played meanwhile is skipped, so it
    // still ends on time. Only when none comes back within StallMs is it the box.
    void lostOutputIsOpenedAgain_data()
    {
        QTest::addColumn<int>("lostAtMs"); // into the 4.8 s melody
        QTest::addColumn<int>("backMs");
        QTest::addColumn<int>("rate");
        QTest::addColumn<Kinds>("kinds");
        QTest::addColumn<int>("openMs"); // how long each try to open takes

        const Kinds ended{Event::Ready, Event::Started, Event::Ended};
        const Kinds failed{Event::Ready, Event::Started, Event::Failed};
        QTest::newRow("back after 1.5 s: plays on, the gap skipped") << 1000 << 1500 << 44100 << ended << 0;
        QTest::newRow("back at once: plays on") << 1000 << 0 << 44100 << ended << 0;
        QTest::newRow("another device, mixing at 48 kHz: plays on in its format") << 1000 << 300 << 48000 << ended << 0;
        QTest::newRow("back after 3.5 s: just in time") << 1000 << 3500 << 44100 << ended << 0;
        QTest::newRow("lost with all of it written, back at once: ends") << 4600 << 0 << 48000 << ended << 0;
        QTest::newRow("none comes back: the box") << 1000 << -1 << 44100 << failed << 0;
        // A sound service in a restart loop: each try blocks, then fails.
        QTest::newRow("none comes back, each try taking 1.5 s: the box all the same")
            << 1000 << -1 << 44100 << failed << 1500;
    }

    void lostOutputIsOpenedAgain()
    {
        QFETCH(int, lostAtMs);
        QFETCH(int, backMs);
        QFETCH(int, rate);
        QFETCH(Kinds, kinds);
        QFETCH(int, openMs);
        WorkingFolder folder;
        QVERIFY(makeMp3(folder.filePath(QStringLiteral("a.mp3")), 5));
        FakeDevice device;
        QList<Event> events;
        QList<qint64> times;
        AlarmPlayer player([&](const Event &event) {
            events << event;
            times << now();
        });
        player.setMakeOutput([&](QObject *parent) { return new FakeDevice::Output(&device, parent); });
        // A try that outlasts what is left is given up on: said, and this test goes on.
        player.setHung([] {});
        bool done = false;
        connect(&player, &AlarmPlayer::done, this, [&] { done = true; });
        const qint64 due = now() + 1000;
        player.handle({PlayerProtocol::Command::Prepare, due, folder.filePath(QStringLiteral("a.mp3"))});

        QTRY_VERIFY_WITH_TIMEOUT(now() >= due + lostAtMs, scaled(5000) + lostAtMs);
        QCOMPARE(device.streams.size(), 1);
        const qint64 lost = now();
        device.format.setSampleRate(rate);
        device.openMs = openMs;
        device.lose(backMs);
        QTRY_VERIFY_WITH_TIMEOUT(done || (!events.isEmpty() && events.last().kind == Event::Failed), scaled(12000));
        // What it says besides that it is alive, up to its first failure.
        QList<Event> told;
        QList<qint64> toldAt;
        for (qsizetype i = 0; i < events.size() && (told.isEmpty() || told.last().kind != Event::Failed); ++i) {
            if (events[i].kind != Event::Alive) {
                told << events[i];
                toldAt << times[i];
            }
        }
        QList<Event::Kind> said;
        for (const Event &event : told)
            said << event.kind;
        QCOMPARE(said, kinds);
        const qint64 length = told[1].lengthMs;
        if (backMs < 0) {
            QCOMPARE(told.last().text, QStringLiteral("The audio device stopped during playback."));
            const qint64 boxed = toldAt.last() - lost;
            QVERIFY2(boxed >= PlayerMachine::StallMs - 100 && boxed < PlayerMachine::StallMs + openMs + scaled(1000),
                     qPrintable(QString::number(boxed)));
            return;
        }
        QCOMPARE(device.streams.size(), 2);
        QCOMPARE(device.current->format().sampleRate(), rate);
        // The melody goes on from its time once the output came back and runs (past its
        // first fill, some tries later), to its end: the time without one is skipped.
        const double left = double(std::max<qint64>(length - lostAtMs - std::max(backMs, 0), 0)) / 1000;
        const double heard = device.heardIn(1);
        QVERIFY2(heard <= left + 0.1 && heard > left - double(AlarmPlayer::BufferMs + 2 * PlayerMachine::ReopenMs + 200) / 1000,
                 qPrintable(QStringLiteral("%1 s heard of %2 s left").arg(heard).arg(left)));
        // And so it ends about when it would have.
        const qint64 ended = times.last() - due;
        QVERIFY2(ended >= length && ended < length + scaled(1500), qPrintable(QString::number(ended)));
    }

    // The player's own process stopped for longer than an output may stand still (SIGSTOP,
    // a machine too busy or paused), and its output's word on the position a moment late
    // after: the output has not stalled, it was not looked at. Waiting, it rings on time;
    // playing, it goes on from where the melody's time is, and ends with no failure.
    void awayIsNoStall_data()
    {
        QTest::addColumn<int>("awayAtMs"); // after its due moment
        QTest::addColumn<int>("dueInMs");
        QTest::addColumn<int>("seconds");  // the melody's length

        QTest::newRow("away while it waits for its second: rings on time") << -7000 << 8000 << 3;
        QTest::newRow("away past the melody's end while playing: ends") << 1000 << 1000 << 3;
        QTest::newRow("away 5 s of a 12 s melody: plays on from its time") << 1000 << 1000 << 12;
    }

    void awayIsNoStall()
    {
        QFETCH(int, awayAtMs);
        QFETCH(int, dueInMs);
        QFETCH(int, seconds);
        WorkingFolder folder;
        QVERIFY(makeMp3(folder.filePath(QStringLiteral("a.mp3")), seconds));
        FakeDevice device;
        Kinds said;
        qint64 started = -1;
        AlarmPlayer player([&](const Event &event) {
            if (event.kind == Event::Started)
                started = now();
            if (event.kind != Event::Alive)
                said << event.kind;
        });
        player.setMakeOutput([&](QObject *parent) { return new FakeDevice::Output(&device, parent); });
        bool done = false;
        connect(&player, &AlarmPlayer::done, this, [&] { done = true; });
        const qint64 due = now() + dueInMs;
        player.handle({PlayerProtocol::Command::Prepare, due, folder.filePath(QStringLiteral("a.mp3"))});

        const int awayMs = PlayerMachine::StallMs + 1000;
        QTRY_VERIFY_WITH_TIMEOUT(now() >= due + awayAtMs, scaled(5000) + dueInMs);
        QCOMPARE(said, awayAtMs < 0 ? Kinds{Event::Ready} : (Kinds{Event::Ready, Event::Started}));
        device.stillUntilMs = now() + awayMs + 50;
        QThread::msleep(awayMs);

        QTRY_VERIFY_WITH_TIMEOUT(done, scaled(12000));
        QCOMPARE(said, (Kinds{Event::Ready, Event::Started, Event::Ended}));
        QCOMPARE(device.streams.size(), 1);
        // Said as its first sample goes to the output, at most the output's buffer ahead.
        if (awayAtMs < 0)
            QVERIFY2(started >= due - AlarmPlayer::BufferMs - 50 && started < due + scaled(300),
                     qPrintable(QString::number(started - due)));
        const double heard = device.heardIn(0);
        if (awayAtMs < 0) {
            QVERIFY2(heard > 2.9 && heard < 3.1, qPrintable(QString::number(heard)));
            return;
        }
        // What played before, what the output held then, and the rest of its time.
        const double before = awayAtMs / 1000.0 + std::max(seconds - (awayAtMs + awayMs) / 1000.0, 0.0);
        QVERIFY2(heard > before - 0.1 && heard < before + AlarmPlayer::BufferMs / 1000.0 + 0.15,
                 qPrintable(QStringLiteral("%1 s given, %2 s expected").arg(heard).arg(before)));
    }

    // A sound server stopped across the due moment makes up for the time it lost when it
    // runs again, taking what it is given at once: a melody begun into that rush would be
    // heard as a scrap of its start, a hole, then the rest. It begins once the output runs
    // at its pace again, late, whole and from its first note.
    void standingServerDoesntEatTheStart()
    {
        WorkingFolder folder;
        QVERIFY(makeMp3(folder.filePath(QStringLiteral("a.mp3")), 2));
        FakeDevice device;
        Kinds said;
        AlarmPlayer player([&](const Event &event) {
            if (event.kind != Event::Alive)
                said << event.kind;
        });
        player.setMakeOutput([&](QObject *parent) { return new FakeDevice::Output(&device, parent); });
        bool done = false;
        connect(&player, &AlarmPlayer::done, this, [&] { done = true; });
        const qint64 due = now() + scaled(2000);
        device.standFromMs = due - 800;
        device.standUntilMs = due + 800;
        player.handle({PlayerProtocol::Command::Prepare, due, folder.filePath(QStringLiteral("a.mp3"))});

        QTRY_VERIFY_WITH_TIMEOUT(done, scaled(10000) + 2000);
        QCOMPARE(said, (Kinds{Event::Ready, Event::Started, Event::Ended}));
        QCOMPARE(device.streams.size(), 1);
        const QByteArray &stream = device.streams[0];
        const auto *samples = reinterpret_cast<const qint16 *>(stream.constData());
        qsizetype first = 0;
        while (first < stream.size() / 2 && qAbs(samples[first]) < 300)
            ++first;
        QVERIFY2(first * 2 >= device.rushedTo,
                 qPrintable(QStringLiteral("the melody's first %1 ms went in the rush")
                                .arg(device.format.durationForBytes(qint32(device.rushedTo - first * 2)) / 1000)));
        const double heard = device.heardIn(0);
        QVERIFY2(heard > 1.95 && heard < 2.05, qPrintable(QString::number(heard)));
        QVERIFY2(device.longestSilenceIn(0) < 3, qPrintable(QString::number(device.longestSilenceIn(0))));
    }

    // A melody that starts at once (a fresh player in place of a prepared one that was
    // killed or hung, or one past its due moment) goes out whole, with no silence inside
    // it. A file that breaks off into what is no MP3 plays to there and says so.
    void noHoleInAMelodyStartedAtOnce_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("dueInMs"); // 0: none, "play" at once
        QTest::addColumn<bool>("play");
        QTest::addColumn<bool>("brokenOff");
        QTest::addColumn<int>("lengthMs");

        QTest::newRow("an MP3, no due moment, played at once") << QStringLiteral("tone.mp3") << 0 << true << false << 2000;
        QTest::newRow("an MP3 with LAME's header, played at once") << QStringLiteral("lame.mp3") << 0 << true << false << 2000;
        QTest::newRow("an MP3 of 0.3 s: all of it") << QStringLiteral("lame.mp3") << 0 << true << false << 300;
        QTest::newRow("an MP3, its due moment 20 s past: starts by itself")
            << QStringLiteral("tone.mp3") << -20000 << false << false << 2000;
        QTest::newRow("a second, then a gigabyte of nothing: the second, said")
            << QStringLiteral("broken.mp3") << 0 << true << true << 1000;
    }

    void noHoleInAMelodyStartedAtOnce()
    {
        QFETCH(QString, file);
        QFETCH(int, dueInMs);
        QFETCH(bool, play);
        QFETCH(bool, brokenOff);
        QFETCH(int, lengthMs);
        WorkingFolder folder;
        const QString path = folder.filePath(file);
        QVERIFY(brokenOff ? makeBrokenOffMp3(path)
                          : file.startsWith(QLatin1String("lame")) ? makeToneMp3(path, lengthMs)
                                                                   : makeMp3(path, lengthMs / 1000));
        FakeDevice device;
        QList<Event::Kind> said;
        AlarmPlayer player([&](const Event &event) {
            if (event.kind != Event::Alive)
                said << event.kind;
        });
        player.setMakeOutput([&](QObject *parent) { return new FakeDevice::Output(&device, parent); });
        QByteArrayList logged;
        player.setLog([&](const QByteArray &line) { logged << line; });
        bool done = false;
        connect(&player, &AlarmPlayer::done, this, [&] { done = true; });
        player.handle({PlayerProtocol::Command::Prepare, dueInMs == 0 ? 0 : now() + dueInMs, path});
        if (play)
            player.handle({PlayerProtocol::Command::Play, 0, {}});
        QTRY_VERIFY_WITH_TIMEOUT(done, scaled(8000));
        QCOMPARE(said, (Kinds{Event::Ready, Event::Started, Event::Ended}));
        QCOMPARE(device.streams.size(), 1);
        const double silence = device.longestSilenceIn(0);
        QVERIFY2(silence < 3, qPrintable(QStringLiteral("%1 ms of silence inside the melody; %2")
                                             .arg(silence)
                                             .arg(QString::fromUtf8(logged.join(" | ")))));
        if (brokenOff) {
            QCOMPARE(logged.size(), 1);
            QVERIFY2(QRegularExpression(QStringLiteral("^zvontik-player: the melody's file breaks off after \\d+ ms "
                                                       "of music into what is no MP3; played to there$"))
                         .match(QString::fromUtf8(logged[0]))
                         .hasMatch(),
                     logged[0].constData());
        } else {
            QCOMPARE(logged, QByteArrayList());
        }
        // All of it, once (an MP3 without LAME's header has the encoder's delay around it).
        const double heard = device.heardIn(0);
        QVERIFY2(qAbs(heard - lengthMs / 1000.0) < 0.05, qPrintable(QString::number(heard)));
    }

    // A fresh player in place of one that died mid-melody is told how far into the melody
    // it is ("play OFFSET"): it sounds from there to the end, not from the first note.
    void playsFromTheOffsetItIsTold_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("offsetMs");

        QTest::newRow("a plain play: from the first note") << QByteArray("play") << 0;
        QTest::newRow("1.25 s in: from the middle of the third note") << QByteArray("play 1250") << 1250;
        QTest::newRow("2.75 s in: from the middle of the sixth") << QByteArray("play 2750") << 2750;
        QTest::newRow("past its end: nothing, and it ends") << QByteArray("play 5000") << 5000;
    }

    void playsFromTheOffsetItIsTold()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, offsetMs);
        WorkingFolder folder;
        const QString path = folder.filePath(QStringLiteral("notes.mp3"));
        QVERIFY(makeNotesMp3(path));
        FakeDevice device;
        Kinds said;
        AlarmPlayer player([&](const Event &event) {
            if (event.kind != Event::Alive)
                said << event.kind;
        });
        player.setMakeOutput([&](QObject *parent) { return new FakeDevice::Output(&device, parent); });
        bool done = false;
        connect(&player, &AlarmPlayer::done, this, [&] { done = true; });
        player.handle({PlayerProtocol::Command::Prepare, 0, path});
        player.handle(PlayerProtocol::parseCommand(line));
        QTRY_VERIFY_WITH_TIMEOUT(done, scaled(8000));
        QCOMPARE(said, (Kinds{Event::Ready, Event::Started, Event::Ended}));
        QCOMPARE(device.streams.size(), 1);
        const double left = std::max(NoteCount * NoteMs - offsetMs, 0) / 1000.0;
        const double heard = device.heardIn(0);
        QVERIFY2(qAbs(heard - left) < 0.05, qPrintable(QStringLiteral("%1 s heard of %2 s left").arg(heard).arg(left)));
        // The notes are 60 Hz apart.
        const double hz = device.firstHzIn(0);
        if (left > 0)
            QVERIFY2(qAbs(hz - noteHz(offsetMs / NoteMs)) < 20,
                     qPrintable(QStringLiteral("it starts at %1 Hz, note %2 is %3 Hz")
                                    .arg(hz).arg(offsetMs / NoteMs).arg(noteHz(offsetMs / NoteMs))));
    }

    void soundServerFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<Kinds>("kinds");
        QTest::addColumn<int>("atMs");  // into the melody
        QTest::addColumn<int>("forMs"); // how long the server is stopped

        const Kinds ended{Event::Ready, Event::Started, Event::Ended};
        QTest::newRow("stopped for a second: plays on to its end") << QStringLiteral("pause") << 3 << ended << 1000 << 1000;
        // Longer than an output may stand still before it is the box: a begun melody
        // waits for it, and goes on from its time.
        QTest::newRow("stopped 5.5 s from 3 s into 20 s: plays on from its time, ends on time")
            << QStringLiteral("pause") << 20 << ended << 3000 << 5500;
        QTest::newRow("stopped 6 s from 12 s into 20 s: the rest plays")
            << QStringLiteral("pause") << 20 << ended << 12000 << 6000;
        QTest::newRow("stopped from 2 s into 6 s until past its end: said once, at its end")
            << QStringLiteral("pause") << 6 << Kinds{Event::Ready, Event::Started, Event::Failed} << 2000 << 7000;
        QTest::newRow("killed during the melody, none back: said once, at its end")
            << QStringLiteral("kill") << 6 << Kinds{Event::Ready, Event::Started, Event::Failed} << 1000 << 0;
        QTest::newRow("killed and back a second later: plays on, ends on time")
            << QStringLiteral("restart") << 8 << ended << 1000 << 1000;
    }

    void soundServerFaults()
    {
        QFETCH(QString, fault);
        QFETCH(int, seconds);
        QFETCH(Kinds, kinds);
        QFETCH(int, atMs);
        QFETCH(int, forMs);
        Prepared prepared(seconds);
        auto &[server, folder, path, run, due] = prepared;
        QTRY_VERIFY_WITH_TIMEOUT(now() >= due + atMs, scaled(5000) + atMs);
        if (fault == QLatin1String("pause")) {
            server.pause();
            QTest::qWait(forMs);
            server.resume();
        } else {
            server.kill();
        }
        if (fault == QLatin1String("restart")) {
            QTest::qWait(forMs);
            server.start();
            QVERIFY(server.isRunning());
        }
        QVERIFY2(run.waitForEnd(scaled(seconds * 1000 + 8000) + forMs), qPrintable(run.said()));
        QCOMPARE(run.kinds(), kinds);
        const qint64 ended = run.timeOf(Event::Ended) - due;
        if (kinds.last() == Event::Failed) {
            // Once the melody's time is over, not before, however long it waited.
            QCOMPARE(run.events.last().text, QStringLiteral("The audio device stopped during playback."));
            const qint64 said = run.timeOf(Event::Failed) - due;
            QVERIFY2(said >= seconds * 1000 - 500 && said < seconds * 1000 + scaled(1500),
                     qPrintable(QString::number(said)));
        } else if (fault == QLatin1String("pause") && forMs > PlayerMachine::StallMs) {
            // The time it stood still is skipped, not added to the end.
            QVERIFY2(ended >= seconds * 1000 - 500 && ended < seconds * 1000 + scaled(1500),
                     qPrintable(QString::number(ended)));
        } else if (fault == QLatin1String("pause")) {
            // The second it stood still is added to the end, not cut from the melody.
            QVERIFY(ended >= 3000 + 1000);
        } else {
            // The time without a server is skipped, not added to the end.
            QVERIFY2(ended >= seconds * 1000 && ended < seconds * 1000 + scaled(1500),
                     qPrintable(QString::number(ended)));
        }
    }
};

QTEST_GUILESS_MAIN(TestPlayer)
#include "tst_player.moc"
