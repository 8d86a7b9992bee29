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

// The error box ends a message with a period unless its last character already sorts
// at or before "." (so "...!" and "..." stay as they are).
inline QString errorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}
