/*
 * Drains standard input without blocking whenever the event loop finds it readable, handing each
 * piece to take().
 */
#include "CommandInput.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

CommandInput::CommandInput(QObject *parent)
    : QObject(parent)
{
    ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n > 0) {
                take(QByteArray(buffer, int(n)));
                continue;
            }
            if (n < 0 && (errno == EINTR))
                continue;
            // Drained for now: the notifier stays enabled and fires on the next bytes.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            // At its end the input stays readable, so an enabled notifier would fire without
            // pause.
            notifier->setEnabled(false);
            take({});
            return;
        }
    });
}

CommandInput::~CommandInput() = default;
