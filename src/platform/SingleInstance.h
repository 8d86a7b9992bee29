#pragma once

#include <QObject>
#include <QString>

#include <memory>

QT_BEGIN_NAMESPACE
class QLocalServer;
class QLockFile;
QT_END_NAMESPACE

// One clock per user's session, however it is started (at login, from the menu): the
// first start holds it, and a later one asks the running clock to show its window and
// ends. A second clock would ring every alarm twice, and one the user can't see would
// still ring an alarm cancelled in the other.
//
// Who holds it: on Windows a named mutex in the session's namespace,
// "Local\org.example.Zvontik" (which an installer can also look for); elsewhere a lock
// file in the user's runtime folder, found the same with XDG_RUNTIME_DIR set or not
// (see runtimeFolder()). A lock whose holder is provably gone is taken over. The request
// to show goes over a local socket that only the user may open; a running clock that
// doesn't take it (stopped, or on another computer sharing the folder) is a failure the
// user is told of, not a quiet end.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // How long a second start tries to reach the running clock, which may be starting.
    static constexpr int ReachMs = 3000;

    enum class Claim {
        Holds,       // this process is the session's clock from now on
        Shown,       // another one runs and has been asked to show itself
        Unreachable, // another one holds the lock but didn't take the request
    };

    // key: the name of the lock and the socket; a test passes one of its own.
    explicit SingleInstance(const QString &key = QStringLiteral("org.example.Zvontik"),
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    Claim claim();

    // After Unreachable: what the user is told, naming who holds the lock.
    QString failure() const { return m_failure; }

#ifndef Q_OS_WIN
    // The folder of the lock and the socket: $XDG_RUNTIME_DIR when it is the user's own
    // private folder, else /run/user/UID when that is, else "zvontik-UID" in the temp
    // folder, made private. A session sets the variable to /run/user/UID, so a clock
    // started without it (from cron, su, ssh) finds the same lock. Empty when no folder
    // is safely the user's.
    static QString runtimeFolder();
#endif

Q_SIGNALS:
    // A later start asked for the clock's window.
    void showRequested();

private:
    bool holdsLock();
    void listen();
    bool askToShow();
    QString holderDescription() const;

    QString m_key;
    QString m_serverName;
    QString m_failure;
#ifdef Q_OS_WIN
    void *m_mutex = nullptr;
#else
    QString m_lockPath;
    std::unique_ptr<QLockFile> m_lock;
#endif
    QLocalServer *m_server = nullptr;
};
