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
        // From the offset in place of a player that died mid-melody.
        m_machine.play(wallClockUs(), command.offsetMs * 1000);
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
            m_send({PlayerProtocol::Event::Failed, -1, PlayerMessages::noOutput()});
            hangUp();
        });
        opened = m_output->open(BufferMs);
    }
    if (!opened)
        return fail(PlayerMessages::noOutput());
    // The melody decodes at the rate and channel count the output mixes at.
    m_format = m_output->format();
    const qint64 dueUs = dueMs > 0 ? (dueMs + AimMs + m_output->leadMs()) * 1000 : 0;

    // Its length is said at its start: read well ahead of the second.
    if (!openMelody(true))
        return;
    m_machine.prepared(steadyClockUs(), dueUs, dueMs * 1000, m_melody->durationMs() * 1000);
    m_send({PlayerProtocol::Event::Ready, -1, {}});

    m_feeder = new QTimer(this);
    m_feeder->setTimerType(Qt::PreciseTimer);
    m_feeder->setInterval(FeedMs);
    connect(m_feeder, &QTimer::timeout, this, &AlarmPlayer::feed);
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
    // The due moment is the wall clock's; how long anything took, the monotonic clock's,
    // which a clock step doesn't move.
    const qint64 steadyUs = steadyClockUs();
    // Counted from when this look is over: the time an output took to open, or not to, is
    // the output's, not time the player was away.
    const auto looked = qScopeGuard([this] { m_machine.looked(steadyClockUs()); });
    PlayerMachine::Output seen;
    seen.lost = !m_output || m_output->isLost();
    qint64 room = 0;
    if (!seen.lost) {
        seen.positionUs = m_output->positionUs();
        seen.writtenUs = usAt(m_format, m_written);
        room = m_output->bytesFree();
        m_outputBytes = std::max(m_outputBytes, room);
        seen.roomUs = usAt(m_format, room);
    }
    seen.melodyIn = m_firstWritten;
    seen.melodyEndUs = m_allWritten ? m_endUs : -1;

    const PlayerMachine::Step step = m_machine.look(steadyUs, wallClockUs(), seen);
    if (step.sayAlive)
        m_send({PlayerProtocol::Event::Alive, -1, {}});
    switch (step.fail) {
    case PlayerMachine::Failure::NoOutput:
        return fail(PlayerMessages::noOutput());
    case PlayerMachine::Failure::OutputLost:
        return fail(PlayerMessages::outputLost());
    case PlayerMachine::Failure::None:
        break;
    }
    if (step.ended)
        return end();
    if (step.reopen)
        return reopenOutput();
    if (seen.lost)
        return;

    const int frame = m_format.bytesPerFrame();
    if (step.startAtUs >= 0) {
        room -= writeSilence(std::clamp<qint64>(bytesAt(m_format, step.startAtUs) / frame * frame - m_written, 0, room));
        startMelody();
        if (m_done)
            return;
    }
    if (step.goOnFromUs >= 0)
        goOn(step.goOnFromUs);
    if (step.writeMelody) {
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
    if (step.fillSilence) {
        // Silence around the melody keeps the output running, so its position stays true.
        writeSilence(room);
    } else {
        // Inside the melody silence is a hole in it: written only when the decoder fell
        // behind and the output would run dry, and only what keeps it running.
        const qint64 held = m_outputBytes - room;
        const qint64 low = bytesAt(m_format, qint64(DryMs) * 1000) / frame * frame;
        if (held < low)
            m_gapUs += usAt(m_format, writeSilence(std::min(low - held, room)));
    }
}

void AlarmPlayer::goOn(qint64 melodyUs)
{
    // Never back: what was heard is not heard again.
    const int frame = m_format.bytesPerFrame();
    m_melodySkip = std::max<qint64>(bytesAt(m_format, melodyUs) / frame * frame - m_melodyRead, 0);
    m_machine.placed(usAt(m_format, m_written) - usAt(m_format, m_melodyRead + m_melodySkip));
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
    m_send({PlayerProtocol::Event::Started, m_melody->durationMs(), {}});
}

void AlarmPlayer::reopenOutput()
{
    SoundOutput *output = m_makeOutput ? m_makeOutput(this) : SoundOutput::create(this);
    if (m_output) {
        m_output->stop();
        delete m_output;
        m_output = nullptr;
    }
    bool opened = false;
    {
        // A server that takes the connection and answers nothing holds this thread.
        const Deadline deadline(int(std::max<qint64>(m_machine.leftUs(steadyClockUs()) / 1000, 1000)), [this] {
            m_send({PlayerProtocol::Event::Failed, -1, PlayerMessages::outputLost()});
            hangUp();
        });
        opened = output->open(BufferMs);
    }
    if (!opened || output->isLost()) {
        delete output;
        return;
    }
    m_output = output;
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
    // The melody's end was written to the output that went: it ends once this one runs.
    m_endUs = 0;
    m_machine.reopened(steadyClockUs(), true);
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
        m_machine.placed(usAt(m_format, m_written) - usAt(m_format, m_melodyRead));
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

void AlarmPlayer::end()
{
    m_done = true;
    m_feeder->stop();
    m_send({PlayerProtocol::Event::Ended, -1, {}});
    Q_EMIT done();
}

void AlarmPlayer::fail(const QString &text)
{
    if (m_done)
        return;
    m_machine.stop();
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
    m_machine.stop();
    m_done = true;
    if (m_feeder)
        m_feeder->stop();
    if (m_output)
        m_output->stop();
    Q_EMIT done();
}
