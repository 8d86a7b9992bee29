#include "SingleInstance.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSysInfo>
#include <QThread>

#ifdef Q_OS_WIN
#  include <qt_windows.h>
#else
#  include <cerrno>
#  include <fcntl.h>
#  include <sys/file.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

#ifndef Q_OS_WIN
namespace {

// A folder only this user can enter: a link is followed only where `follow` (the
// variable the user's session set), never for a name anybody could have made.
bool isPrivateFolder(const QString &path, bool follow)
{
    if (!QDir::isAbsolutePath(path))
        return false;
    struct stat st;
    const QByteArray name = QFile::encodeName(path);
    if ((follow ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Who a lock file names: Qt writes the pid, the program, the host's name, its machine id.
struct LockHolder
{
    qint64 pid = 0;
    QString host;
    QByteArray hostId;
};

bool readHolder(const QString &path, LockHolder *holder)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.read(4096).split('\n');
    if (lines.size() < 3)
        return false;
    bool ok = false;
    holder->pid = lines.at(0).toLongLong(&ok);
    if (!ok || holder->pid <= 0)
        return false;
    holder->host = QString::fromUtf8(lines.at(2));
    if (lines.size() > 3)
        holder->hostId = lines.at(3);
    return true;
}

// As QLockFile tells a host apart: by its machine id where both have one.
bool onThisHost(const LockHolder &holder)
{
    const QByteArray ours = QSysInfo::machineUniqueId();
    if (!holder.hostId.isEmpty() && !ours.isEmpty())
        return holder.hostId == ours;
    return holder.host.isEmpty() || holder.host == QSysInfo::machineHostName();
}

// A lock file that names no holder (its clock ended between making the file and writing
// it, or the machine lost power) and that no process holds is no running clock's:
// QLockFile only takes over one it can read. A holder keeps both of QLockFile's locks for
// its whole run; a file made a moment ago may be being written yet.
bool removeIfAbandoned(const QString &path)
{
    LockHolder holder;
    if (readHolder(path, &holder))
        return false;
    const QFileInfo info(path);
    if (!info.exists()
        || qAbs(info.lastModified().msecsTo(QDateTime::currentDateTime())) < 1000)
        return false;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (free) {
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        free = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type == F_UNLCK;
    }
    // Still unread with the lock held: nobody wrote it meanwhile.
    const bool removed = free && !readHolder(path, &holder) && ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

} // namespace

QString SingleInstance::runtimeFolder()
{
    const QString session = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateFolder(session, true))
        return QDir::cleanPath(session);
    const QString uid = QString::number(::geteuid());
    const QString runUser = QStringLiteral("/run/user/") + uid;
    if (isPrivateFolder(runUser, false))
        return runUser;
    // Made private here, or made by someone else first and then not used.
    const QString own = QDir(QDir::tempPath()).filePath(QStringLiteral("zvontik-") + uid);
    if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    return isPrivateFolder(own, false) ? own : QString();
}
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
    const QString runtime = runtimeFolder();
    if (!runtime.isEmpty()) {
        m_serverName = QDir(runtime).filePath(m_key + QStringLiteral(".socket"));
        m_lockPath = QDir(runtime).filePath(m_key + QStringLiteral(".lock"));
    }
#endif
}

SingleInstance::~SingleInstance()
{
#ifdef Q_OS_WIN
    if (m_mutex)
        CloseHandle(m_mutex);
#endif
}

SingleInstance::Claim SingleInstance::claim()
{
    if (!holdsLock()) {
        if (askToShow())
            return Claim::Shown;
        m_failure = holderDescription();
        return Claim::Unreachable;
    }
    if (!m_serverName.isEmpty())
        listen();
    return Claim::Holds;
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
    // No runtime folder of the user's own: a lock anywhere else could be another user's.
    if (m_lockPath.isEmpty())
        return true;
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // Held for the clock's whole run: only a dead holder makes it stale, not its age.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return true;
    if (m_lock->error() == QLockFile::LockFailedError && removeIfAbandoned(m_lockPath)
        && m_lock->tryLock(0))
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

bool SingleInstance::askToShow()
{
#ifdef Q_OS_WIN
    // Windows lets the process the user just started bring a window to the front; this
    // passes that on to the running clock.
    AllowSetForegroundWindow(ASFW_ANY);
#endif
    if (m_serverName.isEmpty())
        return false;
    const QDeadlineTimer deadline(ReachMs);
    QLocalSocket socket;
    while (!deadline.hasExpired()) {
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(int(qMax<qint64>(deadline.remainingTime(), 1)))) {
            // Taken when the clock hangs up; a stopped clock's queue accepts the
            // connection and nothing more.
            return socket.state() == QLocalSocket::UnconnectedState
                || socket.waitForDisconnected(int(qMax<qint64>(deadline.remainingTime(), 1)));
        }
        // The clock holds its lock but isn't listening yet: it is starting.
        QThread::msleep(50);
    }
    return false;
}

QString SingleInstance::holderDescription() const
{
    const QString again = QStringLiteral("Завершите его и запустите Звонтик снова.");
#ifndef Q_OS_WIN
    LockHolder holder;
    if (readHolder(m_lockPath, &holder)) {
        if (!onThisHost(holder)) {
            return QStringLiteral("Звонтик уже запущен на другом компьютере («%1»).\n"
                                  "Если он там не работает, удалите файл\n«%2»\n"
                                  "и запустите Звонтик снова.")
                .arg(holder.host, QDir::toNativeSeparators(m_lockPath));
        }
        return QStringLiteral("Звонтик уже запущен, но не отвечает (процесс %1).\n")
                   .arg(holder.pid)
            + again;
    }
#endif
    return QStringLiteral("Звонтик уже запущен, но не отвечает.\n") + again;
}
