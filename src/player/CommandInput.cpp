#include "CommandInput.h"

#include "PlayerProtocol.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#else
#include <QCoreApplication>
#include <cstdio>
#include <thread>

namespace {
CommandInput *&current()
{
    static CommandInput *input = nullptr;
    return input;
}
} // namespace
#endif

CommandInput::CommandInput(QObject *parent)
    : QObject(parent)
{
#ifdef Q_OS_UNIX
    ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CommandInput::readAvailable);
#else
    // The event loop can't watch a pipe here: a thread of its own reads it, line by line,
    // and hands each line to the main thread, which alone touches this object.
    current() = this;
    std::thread([] {
        const auto hand = [](const QByteArray &piece) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [piece] {
                if (CommandInput *input = current())
                    input->take(piece);
            });
        };
        QByteArray pending;
        for (int c; (c = std::fgetc(stdin)) != EOF;) {
            pending += char(c);
            if (c == '\n' || pending.size() > PlayerProtocol::MaxLineBytes) {
                hand(pending);
                pending.clear();
            }
        }
        if (!pending.isEmpty())
            hand(pending);
        hand({});
    }).detach();
#endif
}

CommandInput::~CommandInput()
{
#ifndef Q_OS_UNIX
    current() = nullptr;
#endif
}

void CommandInput::readAvailable()
{
#ifdef Q_OS_UNIX
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) {
            take(QByteArray(buffer, int(n)));
            continue;
        }
        if (n < 0 && (errno == EINTR))
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        m_notifier->setEnabled(false);
        take({});
        return;
    }
#endif
}

void CommandInput::take(const QByteArray &bytes)
{
    if (m_closed)
        return;
    if (bytes.isEmpty()) {
        m_closed = true;
        Q_EMIT closed();
        return;
    }
    m_pending += bytes;
    qsizetype end;
    while (!m_closed && (end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        Q_EMIT lineReceived(line);
    }
    if (m_pending.size() > PlayerProtocol::MaxLineBytes) {
        m_closed = true;
        Q_EMIT closed();
    }
}
