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
// file in the user's runtime folder, which a crashed clock leaves stale, not held. The
// request to show goes over a local socket that only the user may open.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // How long a second start tries to reach the running clock, which may be starting.
    static constexpr int ReachMs = 3000;

    // key: the name of the lock and the socket; a test passes one of its own.
    explicit SingleInstance(const QString &key = QStringLiteral("org.example.Zvontik"),
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the session's clock from now on. False when another one
    // runs: it has been asked to show itself.
    bool claim();

Q_SIGNALS:
    // A later start asked for the clock's window.
    void showRequested();

private:
    bool holdsLock();
    void listen();
    void askToShow();

    QString m_key;
    QString m_serverName;
#ifdef Q_OS_WIN
    void *m_mutex = nullptr;
#else
    std::unique_ptr<QLockFile> m_lock;
#endif
    QLocalServer *m_server = nullptr;
};
