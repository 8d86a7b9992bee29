#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#ifdef Q_OS_WIN
#  include <qt_windows.h>
#endif

SingleInstance::SingleInstance(const QString &key, QObject *parent)
    : QObject(parent)
    , m_key(key)
{
#ifdef Q_OS_WIN
    // Pipe names are machine-wide: the session's number keeps users apart.
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    m_serverName = m_key + QLatin1Char('-') + QString::number(session);
#else
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        m_serverName = QDir(runtime).filePath(m_key + QStringLiteral(".socket"));
#endif
}

SingleInstance::~SingleInstance()
{
#ifdef Q_OS_WIN
    if (m_mutex)
        CloseHandle(m_mutex);
#endif
}

bool SingleInstance::claim()
{
    if (!holdsLock()) {
        askToShow();
        return false;
    }
    if (!m_serverName.isEmpty())
        listen();
    return true;
}

bool SingleInstance::holdsLock()
{
#ifdef Q_OS_WIN
    // In the session's own namespace: another user's clock is theirs.
    const QString name = QStringLiteral("Local\\") + m_key;
    m_mutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t *>(name.utf16()));
    // Without a mutex nothing tells two clocks apart: ringing twice beats not at all.
    return !m_mutex || GetLastError() != ERROR_ALREADY_EXISTS;
#else
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // No runtime folder of the user's own: a lock anywhere else could be another user's.
    if (runtime.isEmpty())
        return true;
    m_lock = std::make_unique<QLockFile>(QDir(runtime).filePath(m_key + QStringLiteral(".lock")));
    // Held for the clock's whole run: only a dead holder makes it stale, not its age.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return true;
    // A lock that can't even be made (no runtime folder) tells nothing either.
    return m_lock->error() != QLockFile::LockFailedError;
#endif
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Whoever made the socket before has ended, or we wouldn't hold the lock.
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName))
        return;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            // The connection itself is the request.
            socket->disconnectFromServer();
            socket->deleteLater();
            Q_EMIT showRequested();
        }
    });
}

void SingleInstance::askToShow()
{
#ifdef Q_OS_WIN
    // Windows lets the process the user just started bring a window to the front; this
    // passes that on to the running clock.
    AllowSetForegroundWindow(ASFW_ANY);
#endif
    const QDeadlineTimer deadline(ReachMs);
    QLocalSocket socket;
    while (!deadline.hasExpired()) {
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(int(qMax<qint64>(deadline.remainingTime(), 1)))) {
            // Until the clock has taken it, so the request isn't dropped with the socket.
            socket.waitForDisconnected(int(qMax<qint64>(deadline.remainingTime(), 1)));
            return;
        }
        // The clock holds its lock but isn't listening yet: it is starting.
        QThread::msleep(50);
    }
}
