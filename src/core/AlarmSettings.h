#pragma once

#include <QString>

// The alarm's four texts. They live in the alarm dialog's controls, so the tick always
// sees what the user has typed so far; core code reaches them only through this interface.
class AlarmSettings
{
public:
    virtual ~AlarmSettings() = default;

    virtual QString hourText() const = 0;
    virtual QString minuteText() const = 0;
    virtual QString secondText() const = 0;
    virtual QString melodyPath() const = 0;

    virtual void setHourText(const QString &text) = 0;
    virtual void setMinuteText(const QString &text) = 0;
    virtual void setSecondText(const QString &text) = 0;
    virtual void setMelodyPath(const QString &path) = 0;
};

namespace SettingsFileNames {
inline QString melody() { return QStringLiteral("Musica.txt"); }
inline QString hour() { return QStringLiteral("00.txt"); }
inline QString minute() { return QStringLiteral("01.txt"); }
inline QString second() { return QStringLiteral("02.txt"); }
} // namespace SettingsFileNames

// Always joined with ":", whatever the user's time separator is.
QString BuildAlarmText(const AlarmSettings &settings);

// Reads the settings files from the working directory. The melody comes first and
// silently (a first start has no "Musica.txt"), so a failing time file can't lose it;
// the time files then follow in order, and the first failure ends the restore.
void RestoreAlarmSettings(AlarmSettings &settings);

// Takes the selected melody (empty when none is selected) and writes the four files in
// order; the first failure ends the save, and what was written before it stays written.
void SaveAlarmSettings(AlarmSettings &settings, const QString &selectedMelody);
