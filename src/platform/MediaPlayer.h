#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class ErrorReporter;
class QAudioOutput;
class QMediaPlayer;

// What the clock needs of a media player.
class MelodyPlayer
{
public:
    virtual ~MelodyPlayer() = default;

    // An alarm is near: get ready to play, so the start is on time.
    virtual void prepare() = 0;
    // Opens the file (closing what was open) and plays it from the start, without waiting.
    virtual void play(const QString &fileName) = 0;
    // Nothing is near: free the player unless it is playing.
    virtual void release() = 0;
};

// The invisible media player, over Qt Multimedia. A Qt player costs threads, a pipeline
// and megabytes of memory, so it exists only while an alarm is near or a melody plays.
// Opening is asynchronous here: the media service's error text reaches the error box
// when it arrives, once for each play().
class MediaPlayer : public QObject, public MelodyPlayer
{
    Q_OBJECT

public:
    explicit MediaPlayer(ErrorReporter &errors, QObject *parent = nullptr);
    ~MediaPlayer() override;

    void prepare() override;
    void play(const QString &fileName) override;
    void release() override;

    bool isPlaying() const;

private:
    void ensureBackend();
    void setSource(const QUrl &url);
    void reportError(const QString &text);

    ErrorReporter &m_errors;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    bool m_errorPending = false;
    bool m_reporting = false;
};
