#pragma once

// Fixtures for tests of windows and platform services.
#include "corefixtures.h"
#include "ErrorReporter.h"
#include "MediaPlayer.h"
#include "WindowStyle.h"

#include <QWidget>

#include <functional>

#ifdef Q_OS_WIN
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#endif

// Wine's "MS Sans Serif" is its own bitmap font without Cyrillic, so the Russian texts are
// drawn in another, wider family there; on Windows and Linux they fit their places.
inline bool fontsAreWines()
{
#ifdef Q_OS_WIN
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

// Remembers every error instead of showing a box.
struct ErrorRecorder : ErrorReporter
{
    QStringList messages;
    void showError(const QString &message) override { messages << message; }
};

// Remembers what the clock asked of the player, in order.
struct PlayerRecorder : MelodyPlayer
{
    QStringList played;
    QList<qint64> firedMs; // the alarm second each play was for
    QStringList prepared;
    QList<qint64> dueMs;
    QStringList calls; // "prepare", "play", "release", "stop", each once per run of equal calls
    std::function<void()> whenStopped; // runs inside stop()
    void prepare(const QString &fileName, qint64 due) override
    {
        prepared << fileName;
        dueMs << due;
        note(QStringLiteral("prepare"));
    }
    void play(const QString &fileName, qint64 alarmMs) override
    {
        played << fileName;
        firedMs << alarmMs;
        note(QStringLiteral("play"));
    }
    void release() override { note(QStringLiteral("release")); }
    void stop() override
    {
        note(QStringLiteral("stop"));
        if (whenStopped)
            whenStopped();
    }
    bool busy() const override { return playing; }
    bool playing = false;

private:
    void note(const QString &call)
    {
        if (calls.isEmpty() || calls.last() != call)
            calls << call;
    }
};
