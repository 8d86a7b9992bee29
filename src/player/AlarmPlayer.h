#pragma once

// player/: the parts of the melody player, a process of its own; Qt Multimedia and core/,
// no widget (docs/architecture.md).

#include "MelodyFile.h"
#include "PlayerMachine.h"
#include "PlayerProtocol.h"

#include <QAudioFormat>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class MelodyDecoder;

class SoundOutput;

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

// The melody player of one alarm, inside the player process.
//
// "prepare" opens the file and the sound output at once and keeps the output playing
// silence, so the melody's first sample can be placed by the output's reported position
// just after the due moment; the end too is read from that position. An output lost
// mid-melody is opened again and the melody goes on from where its time is by then.
// PlayerMachine decides all of that; this carries it out on the output and the decoder.
//
// The rules in full: docs/melody-player.md, "The onset" to "The player's states".
class AlarmPlayer : public QObject
{
    Q_OBJECT

public:
    // Where the first sample is to be heard, after the due moment: just after the clock
    // shows the second. The output's own lead on what is heard is added to it.
    static constexpr int AimMs = 5;
    // The output's buffer: far more than a late feed timer can leave it short.
    static constexpr int BufferMs = 300;
    static constexpr int FeedMs = 5;
    // Inside the melody silence is written only to keep this much in the output while the
    // decoder has nothing: with less a late feed timer could leave it dry.
    static constexpr int DryMs = 100;
    // An output that takes longer to open has a sound server that doesn't answer: that is
    // said well before the clock gives up on a player that says nothing.
    static constexpr int OpenDeadlineMs = 3000;

    using Send = std::function<void(const PlayerProtocol::Event &)>;
    using MakeOutput = std::function<SoundOutput *(QObject *parent)>;
    using Log = std::function<void(const QByteArray &line)>;

    explicit AlarmPlayer(Send send, QObject *parent = nullptr);
    ~AlarmPlayer() override;

    // Where the outputs come from; the system's own by default.
    void setMakeOutput(MakeOutput makeOutput) { m_makeOutput = std::move(makeOutput); }
    // Where its log lines go (without their line end); stderr by default.
    void setLog(Log log) { m_log = std::move(log); }
    // What it does, once it has said `failed`, when a call into the sound library doesn't
    // return in time: by default it ends the process at once, as that call holds its only
    // thread. Called on a thread of its own.
    void setHung(std::function<void()> hung) { m_hung = std::move(hung); }

    void handle(const PlayerProtocol::Command &command);

Q_SIGNALS:
    // Ended, failed or released: nothing more will be said.
    void done();

private:
    void prepare(const QString &path, qint64 dueMs);
    bool openMelody(bool exactLength = false);
    void feed();
    void startMelody();
    void goOn(qint64 melodyUs);
    void reopenOutput();
    qint64 writeSilence(qint64 bytes);
    qint64 writeMelody(qint64 bytes);
    void hangUp();
    void log(const QByteArray &line);
    void fail(const QString &text);
    void end();
    void finish();

    Send m_send;
    MakeOutput m_makeOutput;
    Log m_log;
    std::function<void()> m_hung;
    PlayerMachine m_machine; // decides; this carries out
    QString m_path;
    MelodyFile::Stamp m_stamp; // the file as it was opened
    QAudioFormat m_format;
    std::unique_ptr<MelodyDecoder> m_melody;
    SoundOutput *m_output = nullptr;
    QTimer *m_feeder = nullptr;
    qint64 m_written = 0;     // bytes handed to the output
    qint64 m_endUs = 0;       // where the melody's last sample ends, in output time
    qint64 m_melodyRead = 0;  // bytes taken from the decoder
    qint64 m_melodySkip = 0;  // bytes of it to drop: their time went by unheard
    qint64 m_outputBytes = 0; // the most the output took at once: what it holds when full
    qint64 m_gapUs = 0;       // silence written inside the melody since its last sample
    bool m_firstWritten = false; // the melody's first sample is in the output
    bool m_allWritten = false;
    bool m_done = false;
};
