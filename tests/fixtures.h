#pragma once

#include "core/AlarmSettings.h"
#include "platform/ErrorBox.h"
#include "platform/MediaPlayer.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The four alarm texts, held plainly, with the values a new dialog starts with.
struct PlainAlarmSettings : AlarmSettings
{
    QString hour = QStringLiteral("12");
    QString minute = QStringLiteral("0");
    QString second = QStringLiteral("0");
    QString melody = QStringLiteral("Memo1\r\n");

    QString hourText() const override { return hour; }
    QString minuteText() const override { return minute; }
    QString secondText() const override { return second; }
    QString melodyPath() const override { return melody; }
    void setHourText(const QString &text) override { hour = text; }
    void setMinuteText(const QString &text) override { minute = text; }
    void setSecondText(const QString &text) override { second = text; }
    void setMelodyPath(const QString &path) override { melody = path; }
};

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
    QStringList prepared;
    QStringList calls; // "prepare", "play", "release", each once per run of equal calls
    void prepare(const QString &fileName) override
    {
        prepared << fileName;
        note(QStringLiteral("prepare"));
    }
    void play(const QString &fileName) override
    {
        played << fileName;
        note(QStringLiteral("play"));
    }
    void release() override { note(QStringLiteral("release")); }

private:
    void note(const QString &call)
    {
        if (calls.isEmpty() || calls.last() != call)
            calls << call;
    }
};

// A fresh temporary folder that is the working directory while the test case runs.
class WorkingFolder
{
public:
    WorkingFolder()
        : m_previous(QDir::currentPath())
    {
        QDir::setCurrent(m_dir.path());
    }
    ~WorkingFolder() { QDir::setCurrent(m_previous); }

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    QByteArray read(const QString &name) const
    {
        QFile file(filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

private:
    QString m_previous;
    QTemporaryDir m_dir;
};

inline QString failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &e) {
        return failureMessage(e);
    }
    return QString();
}
