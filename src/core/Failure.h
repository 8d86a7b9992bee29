#pragma once

#include <QString>

#include <stdexcept>

// A failure is an exception that carries the user's message; the boundary around each
// event handler shows it in the error box.
[[noreturn]] inline void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

inline QString failureMessage(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}
