#include "AlarmPlayer.h"

#include "AlarmPlayback.h"
#include "Deadline.h"
#include "MelodyDecoder.h"
#include "MelodyFile.h"
#include "SoundOutput.h"

#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

qint64 wallClockUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// For the player's own cadence, which a clock step must not stop.
qint64 steadyClockUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The clock tries these again for a firing.
QString noOutput()
{
    return PlayerMessages::noOutput();
}

QString outputLost()
{
    return PlayerMessages::outputLost();
}

// QAudioFormat's own conversions count bytes in 32 bits: past 2 GiB (about three hours at
// 48 kHz stereo) they would wrap.
qint64 bytesAt(const QAudioFormat &format, qint64 us)
{
    const qint64 rate = format.sampleRate();
    const qint64 frames = us / 1000000 * rate + us % 1000000 * rate / 1000000;
    return frames * format.bytesPerFrame();
}

qint64 usAt(const QAudioFormat &format, qint64 bytes)
{
    const qint64 rate = format.sampleRate();
    const qint64 frames = bytes / format.bytesPerFrame();
    return frames / rate * 1000000 + frames % rate * 1000000 / rate;
}

} // namespace

AlarmPlayer::AlarmPlayer(Send send, QObject *parent)
    : QObject(parent)
    , m_send(std::move(send))
{
}

AlarmPlayer::~AlarmPlayer()
{
    // The sound stops at once: what the output still holds is dropped.
    if (m_output)
        m_output->stop();
}

void AlarmPlayer::handle(const PlayerProtocol::Command &command)
{
    if (m_done)
        return;
    switch (command.kind) {
    case PlayerProtocol::Command::Prepare:
        if (m_output || m_melody)
            break; // one melody per player
        prepare(command.path, command.dueMs);
        return;
    case PlayerProtocol::Command::Play:
        if (!m_melody)
            break;
        if (m_dueUs == 0 || wallClockUs() >= m_dueUs) {
            m_playNow = true;
            // In place of a player that died mid-melody: it goes on from the melody's time.
            if (!m_melodyOn)
                m_melodySkip = bytesAt(m_format, command.offsetMs * 1000) / m_format.bytesPerFrame()
                    * m_format.bytesPerFrame();
        }
        return;
    case PlayerProtocol::Command::Release:
        finish();
        return;
    case PlayerProtocol::Command::Invalid:
        break;
    }
    // A clock that says something else is not to be played for.
    finish();
}

void AlarmPlayer::prepare(const QString &path, qint64 dueMs)
{
    m_path = path;
    const QString problem = MelodyFile::openingProblem(path);
    if (!problem.isEmpty())
        return fail(problem);

    // Asking the sound server may take a while; this process is there to wait for it, but
    // not for ever: a server that doesn't answer is the output's failure.
    m_output = m_makeOutput ? m_makeOutput(this) : SoundOutput::create(this);
    bool opened = false;
    {
        const Deadline deadline(OpenDeadlineMs, [this] {
            m_send({PlayerProtocol::Event::Failed, -1, noOutput()});
            hangUp();
        });
        opened = m_output->open(BufferMs);
    }
    if (!opened)
        return fail(noOutput());
    // The melody decodes at the rate and channel count the output mixes at.
    m_format = m_output->format();
    m_preparedDueMs = dueMs;
    m_dueUs = dueMs > 0 ? (dueMs + AimMs + m_output->leadMs()) * 1000 : 0;

    // Its length is said at its start: read well ahead of the second.
    if (!openMelody(true))
        return;
    m_readySent = true;
    m_send({PlayerProtocol::Event::Ready, -1, {}});

    m_feeder = new QTimer(this);
    m_feeder->setTimerType(Qt::PreciseTimer);
    m_feeder->setInterval(FeedMs);
    connect(m_feeder, &QTimer::timeout, this, &AlarmPlayer::feed);
    m_lastProgressUs = steadyClockUs();
    m_feeder->start();
}

bool AlarmPlayer::openMelody(bool exactLength)
{
    m_stamp = MelodyFile::stampOf(m_path);
    auto melody = std::make_unique<MelodyDecoder>();
    // The melody decodes at the rate and channel count the output mixes at.
    if (!melody->open(m_path, m_format.sampleRate(), m_format.channelCount(), exactLength)) {
        fail(melody->error());
        return false;
    }
    m_melody = std::move(melody);
    return true;
}

void AlarmPlayer::feed()
{
    if (m_done)
        return;
    // The clock knows a playing player from a hung one by this, not by the file's length;
    // said while a lost output is opened again too.
    if (m_melodyOn && steadyClockUs() - m_saidUs >= qint64(PlayerProtocol::AliveMs) * 1000) {
        m_saidUs = steadyClockUs();
        m_send({PlayerProtocol::Event::Alive, -1, {}});
    }
    // The due moment is the wall clock's; how long anything took, the monotonic clock's,
    // which a clock step doesn't move.
    const qint64 nowUs = wallClockUs();
    const qint64 steadyUs = steadyClockUs();
    // Back from being stopped, the output's word on its position may come a moment after
    // this feed: the wait is timed from when the player could look again.
    const bool away = m_lastFeedUs != 0 && steadyUs - m_lastFeedUs > qint64(AwayMs) * 1000;
    if (away && m_firstWritten && !m_allWritten && !m_lost && !m_waitedOut) {
        // A melody whose player didn't run (stopped, a paused machine) goes on from where
        // its time is: from when the output was last seen taking it.
        m_melodyOriginUs = m_lastProgressUs - std::max<qint64>(m_lastPositionUs - m_melodyStartUs, 0);
        m_skipToTime = true;
    }
    if (away)
        m_lastProgressUs += steadyUs - m_lastFeedUs;
    // Counted from when this feed is over: the time an output took to open, or not to,
    // is the output's, not time the player was away.
    const auto looked = qScopeGuard([this] { m_lastFeedUs = steadyClockUs(); });
    if (m_lost)
        return reopenOutput(steadyUs);
    if (!m_output)
        return;
    if (m_output->isLost()) {
        if (!m_melodyOn)
            return fail(noOutput());
        return loseOutput(steadyUs);
    }
    if (!m_readySent) {
        m_lastProgressUs = steadyUs;
        return; // nothing decodes yet: the output waits
    }
    const qint64 positionUs = m_output->positionUs();
    watchPace(positionUs, steadyUs, away);
    if (std::exchange(m_skipToTime, false))
        goOnFromMelodyTime(steadyUs, positionUs);
    if (positionUs != m_lastPositionUs) {
        // Back from a stall the melody waited out: it goes on from where its time is.
        if (std::exchange(m_waitedOut, false) && !m_allWritten)
            goOnFromMelodyTime(steadyUs, positionUs);
        m_lastPositionUs = positionUs;
        m_lastProgressUs = steadyUs;
    } else if (steadyUs - m_lastProgressUs > qint64(StallMs) * 1000) {
        // A melody that has begun waits for its output as long as it has time left (a
        // sound server stopped, a machine paused); one that hasn't is the output's failure,
        // which a fresh player may try again.
        const qint64 lengthUs = m_melody && m_melody->durationMs() > 0 ? m_melody->durationMs() * 1000 : 0;
        if (!m_firstWritten || lengthUs == 0)
            return fail(m_melodyOn ? outputLost() : noOutput());
        if (!m_waitedOut) {
            m_waitedOut = true;
            m_melodyOriginUs = m_lastProgressUs - std::max<qint64>(m_lastPositionUs - m_melodyStartUs, 0);
        }
        if (steadyUs - m_melodyOriginUs >= lengthUs)
            return fail(outputLost());
    }

    const int frame = m_format.bytesPerFrame();
    qint64 room = m_output->bytesFree();
    m_outputBytes = std::max(m_outputBytes, room);

    if (!m_melodyOn) {
        // Woken (from a sleep, a stop) more than the catch-up minute past its due moment,
        // it doesn't start by itself: it waits, silent, for the clock, which lets it go.
        const bool overdue = m_dueUs != 0
            && nowUs - m_preparedDueMs * 1000 > qint64(PlayerProtocol::CatchUpMs) * 1000;
        // Well past the moment its first sample was to be heard and still waiting on the
        // output (a stalled sound server): the clock hears it is no hung player, and lets
        // it play when the output takes the sound. On time it starts a buffer ahead of that.
        if (m_dueUs != 0 && !overdue && nowUs >= m_dueUs + qint64(PlayerProtocol::WaitingAliveMs) * 1000
            && steadyClockUs() - m_saidUs >= qint64(PlayerProtocol::WaitingAliveMs) * 1000) {
            m_saidUs = steadyClockUs();
            m_send({PlayerProtocol::Event::Alive, -1, {}});
        }
        if (m_playNow) {
            // Only once the decoder is well ahead: its first buffer comes long before the
            // next ones, and the output would run dry between them. Till then the output
            // plays silence, before the melody.
            if (atPace(steadyUs))
                startMelody();
        } else if (m_dueUs != 0 && positionUs > 0 && !overdue && atPace(steadyUs)) {
            // The byte heard at the due moment, by where the output is now.
            const qint64 startAt =
                bytesAt(m_format, positionUs + (m_dueUs - nowUs)) / frame * frame;
            if (startAt <= m_written + room) {
                room -= writeSilence(std::clamp<qint64>(startAt - m_written, 0, room));
                startMelody();
            }
        }
        if (m_done)
            return;
    }
    if (m_melodyOn && !m_allWritten && m_resumeFillUs >= 0 && positionUs > m_resumeFillUs) {
        // An output opened again takes the sound now.
        goOnFromMelodyTime(steadyUs, positionUs);
        m_resuming = false;
        m_resumeFillUs = -1;
    }
    // Its first sample waits, too, for a server that stood still since it started.
    if (m_melodyOn && !m_allWritten && !m_resuming && (m_firstWritten || atPace(steadyUs))) {
        room -= writeMelody(room);
        if (m_done)
            return;
        if (m_melody->atEnd()) {
            if (m_melody->brokeOff())
                log("zvontik-player: the melody's file breaks off after "
                    + QByteArray::number(usAt(m_format, m_melodyRead) / 1000)
                    + " ms of music into what is no MP3; played to there");
            m_allWritten = true;
            m_endUs = usAt(m_format, m_written);
        }
    }
    if (m_firstWritten && !m_allWritten && !m_resuming) {
        // Inside the melody silence is a hole in it: written only when the decoder fell
        // behind and the output would run dry, and only what keeps it running.
        const qint64 held = m_outputBytes - room;
        const qint64 low = bytesAt(m_format, qint64(DryMs) * 1000) / frame * frame;
        if (held < low)
            m_gapUs += usAt(m_format, writeSilence(std::min(low - held, room)));
    } else {
        // Silence around the melody keeps the output running, so its position stays true;
        // a file reopened at the second starts once it decodes.
        writeSilence(room);
    }
    if (m_resuming && m_resumeFillUs < 0)
        m_resumeFillUs = usAt(m_format, m_written);

    // The position may run ahead of what is heard by at most what the output holds (while
    // the sound server is stalled it is guessed forward), so only beyond that is the last
    // sample certainly heard.
    if (m_allWritten && positionUs >= m_endUs + (BufferMs + 50) * 1000) {
        m_done = true;
        m_feeder->stop();
        m_send({PlayerProtocol::Event::Ended, -1, {}});
        Q_EMIT done();
    }
}

void AlarmPlayer::goOnFromMelodyTime(qint64 steadyUs, qint64 positionUs)
{
    // The melody's time at the moment the next byte written is heard, after what the
    // output still holds; what would have played meanwhile is skipped, not replayed.
    const int frame = m_format.bytesPerFrame();
    const qint64 melodyUs =
        std::max<qint64>(steadyUs - m_melodyOriginUs + usAt(m_format, m_written) - positionUs, 0);
    m_melodySkip = std::max<qint64>(bytesAt(m_format, melodyUs) / frame * frame - m_melodyRead, 0);
    m_melodyStartUs = usAt(m_format, m_written) - usAt(m_format, m_melodyRead + m_melodySkip);
}

void AlarmPlayer::startMelody()
{
    if (MelodyFile::stampOf(m_path) != m_stamp) {
        // Replaced or moved since it was prepared: the file as it is now, or its error.
        const QString problem = MelodyFile::openingProblem(m_path);
        if (!problem.isEmpty())
            return fail(problem);
        if (!openMelody())
            return;
    }
    m_melodyOn = true;
    m_melodyStartUs = usAt(m_format, m_written);
    m_saidUs = steadyClockUs();
    m_send({PlayerProtocol::Event::Started, m_melody->durationMs(), {}});
}

void AlarmPlayer::watchPace(qint64 positionUs, qint64 steadyUs, bool away)
{
    const qint64 lookedUs = std::exchange(m_lookedUs, steadyUs);
    if (away || positionUs < m_movedPositionUs) {
        // Not looked at, or a fresh output: what it did meanwhile tells nothing.
        m_movedUs = steadyUs;
        m_movedPositionUs = positionUs;
        m_seenStill = false;
        m_paceSinceUs = -1;
        return;
    }
    if (positionUs == m_movedPositionUs) {
        m_seenStill = true;
        return;
    }
    const bool stood = m_seenStill && steadyUs - m_movedUs >= qint64(StillMs) * 1000;
    const bool rushed = positionUs - m_movedPositionUs > steadyUs - lookedUs + qint64(RushMs) * 1000;
    if (stood) {
        m_serverStood = m_serverStood || hadRun();
        m_paceSinceUs = steadyUs;
    } else if (m_serverStood && rushed) {
        m_paceSinceUs = steadyUs; // still making up for the stand
    } else if (m_paceSinceUs < 0) {
        m_paceSinceUs = steadyUs;
    } else if (steadyUs - m_paceSinceUs >= qint64(PaceMs) * 1000) {
        m_serverStood = false;
    }
    m_movedUs = steadyUs;
    m_movedPositionUs = positionUs;
    m_seenStill = false;
}

bool AlarmPlayer::hadRun() const
{
    return m_paceSinceUs >= 0 && m_movedUs - m_paceSinceUs >= qint64(RanMs) * 1000;
}

bool AlarmPlayer::atPace(qint64 steadyUs) const
{
    const bool standing = m_seenStill && steadyUs - m_movedUs >= qint64(StillMs) * 1000;
    if (standing)
        return !(m_serverStood || hadRun());
    return !m_serverStood || steadyUs - m_paceSinceUs >= qint64(PaceMs) * 1000;
}

void AlarmPlayer::loseOutput(qint64 steadyUs)
{
    // The melody's time goes on from the last moment the output was seen taking it; what
    // it still held is gone with it. One lost again before it took the sound keeps the
    // time of the first.
    if (!m_resuming) {
        const qint64 heardUs = m_lastPositionUs < 0 ? 0 : m_lastPositionUs - m_melodyStartUs;
        m_melodyOriginUs = m_lastProgressUs - heardUs;
    }
    m_output->stop();
    delete m_output;
    m_output = nullptr;
    m_lost = true;
    m_nextReopenUs = 0;
    reopenOutput(steadyUs);
}

void AlarmPlayer::reopenOutput(qint64 steadyUs)
{
    const qint64 leftUs = qint64(StallMs) * 1000 - (steadyUs - m_lastProgressUs);
    if (leftUs <= 0)
        return fail(outputLost());
    if (steadyUs < m_nextReopenUs)
        return;
    m_nextReopenUs = steadyUs + qint64(ReopenMs) * 1000;

    SoundOutput *output = m_makeOutput ? m_makeOutput(this) : SoundOutput::create(this);
    bool opened = false;
    {
        // A server that takes the connection and answers nothing holds this thread.
        const Deadline deadline(int(std::max<qint64>(leftUs / 1000, 1000)), [this] {
            m_send({PlayerProtocol::Event::Failed, -1, outputLost()});
            hangUp();
        });
        opened = output->open(BufferMs);
    }
    if (!opened || output->isLost()) {
        delete output;
        return;
    }
    m_output = output;
    m_lost = false;
    const qint64 openedUs = steadyClockUs();
    if (output->format() != m_format) {
        // Another device mixes otherwise: the melody decodes afresh in its format.
        m_format = output->format();
        if (!m_allWritten) {
            if (!openMelody())
                return;
            m_melodyRead = 0;
        }
    }
    m_written = 0;
    m_outputBytes = 0;
    // A fresh stream takes a while to start (PulseAudio's takes its first fill and then
    // stands still for a second or more): the melody waits in silence until the output
    // runs, so that time is skipped too rather than added to the end.
    m_resuming = true;
    m_resumeFillUs = -1;
    // The melody's end was written to the output that went: it ends once this one runs.
    m_endUs = 0;
    m_lastPositionUs = -1;
    m_lastProgressUs = openedUs;
    m_lookedUs = openedUs;
    m_movedUs = openedUs;
    m_movedPositionUs = -1;
    m_seenStill = false;
    m_paceSinceUs = -1;
}

qint64 AlarmPlayer::writeSilence(qint64 bytes)
{
    static const char zeros[16384] = {};
    // Whole frames only, whatever the channel count.
    const qint64 most = qint64(sizeof zeros) / m_format.bytesPerFrame() * m_format.bytesPerFrame();
    qint64 taken = 0;
    while (taken < bytes) {
        const qint64 n = m_output->write(zeros, std::min(bytes - taken, most));
        if (n <= 0)
            break;
        taken += n;
    }
    m_written += taken;
    return taken;
}

qint64 AlarmPlayer::writeMelody(qint64 bytes)
{
    char chunk[16384];
    const qint64 most = qint64(sizeof chunk) / m_format.bytesPerFrame() * m_format.bytesPerFrame();
    // What would have played while no output took the sound is skipped.
    while (m_melodySkip > 0) {
        const qint64 got = m_melody->read(chunk, std::min(m_melodySkip, most));
        if (got < 0)
            fail(m_melody->error());
        if (got <= 0)
            return 0;
        m_melodySkip -= got;
        m_melodyRead += got;
    }
    // Where its first sample goes, after whatever silence went before it.
    if (!m_firstWritten)
        m_melodyStartUs = usAt(m_format, m_written) - usAt(m_format, m_melodyRead);
    qint64 taken = 0;
    while (taken < bytes) {
        const qint64 got = m_melody->read(chunk, std::min(bytes - taken, most));
        if (got < 0)
            fail(m_melody->error());
        if (got <= 0)
            break;
        m_melodyRead += got;
        const qint64 n = m_output->write(chunk, got);
        taken += std::max<qint64>(n, 0);
        if (n < got)
            break; // can't happen within bytesFree(); the rest would be lost
    }
    m_written += taken;
    if (taken > 0) {
        m_firstWritten = true;
        if (m_gapUs > 0) {
            const QByteArray line = "zvontik-player: the decoder fell behind; "
                + QByteArray::number(m_gapUs / 1000) + " ms of silence inside the melody";
            m_gapUs = 0;
            log(line);
        }
    }
    return taken;
}

void AlarmPlayer::hangUp()
{
    if (m_hung)
        m_hung();
    else
        std::_Exit(1);
}

void AlarmPlayer::log(const QByteArray &line)
{
    if (m_log) {
        m_log(line);
    } else {
        std::fprintf(stderr, "%s\n", line.constData());
        std::fflush(stderr);
    }
}

void AlarmPlayer::fail(const QString &text)
{
    if (m_done)
        return;
    m_done = true;
    if (m_feeder)
        m_feeder->stop();
    m_send({PlayerProtocol::Event::Failed, -1, text});
    Q_EMIT done();
}

void AlarmPlayer::finish()
{
    if (m_done)
        return;
    m_done = true;
    if (m_feeder)
        m_feeder->stop();
    if (m_output)
        m_output->stop();
    Q_EMIT done();
}
