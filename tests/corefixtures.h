#pragma once

// Fixtures for tests of the core: no widget, no window, no media library.

#include "AlarmSettings.h"
#include "Failure.h"
#include "LocalText.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// Texts in tests are written u"..."_s, byte strings "..."_ba.
using namespace Qt::StringLiterals;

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

// A fresh temporary folder, for a test case's files.
class TestFolder
{
public:
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QDir dir() const { return QDir(m_dir.path()); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // A fixture file that can't be written fails the test case.
    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(filePath(name));
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.fileName()));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    QByteArray read(const QString &name) const
    {
        QFile file(filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

private:
    QTemporaryDir m_dir;
};

// A fresh temporary folder that is the working directory while the test case runs: the
// folder a program is started in.
class WorkingFolder : public TestFolder
{
public:
    WorkingFolder()
        : m_previous(QDir::currentPath())
    {
        QDir::setCurrent(path());
    }
    ~WorkingFolder() { QDir::setCurrent(m_previous); }

private:
    QString m_previous;
};

// A text the settings files can hold on this system: as it stands where their encoding
// has its letters (UTF-8 on Linux, Windows-1251 on a Russian Windows), with "é" for each
// letter the ANSI code page lacks otherwise (Windows-1252).
inline QString local(const QString &text)
{
    QString held;
    for (const QChar c : text)
        held += LocalText::decode(LocalText::encode(QString(c))) == QString(c) ? c : QChar(0xE9);
    return held;
}

// Whether the settings files' encoding holds every letter of the text (on Windows the
// ANSI code page may not: Cyrillic in 1252, "é" in 1251).
inline bool codePageHolds(const QString &text)
{
    return LocalText::decode(LocalText::encode(text)) == text;
}

inline QString failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &e) {
        return failureMessage(e);
    }
    return QString();
}
