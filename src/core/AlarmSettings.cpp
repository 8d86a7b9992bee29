#include "core/AlarmSettings.h"

#include "core/SettingsFile.h"

#include <stdexcept>

QString BuildAlarmText(const AlarmSettings &settings)
{
    return settings.hourText() + QLatin1Char(':') + settings.minuteText() + QLatin1Char(':')
        + settings.secondText();
}

void RestoreAlarmSettings(AlarmSettings &settings)
{
    QString melody;
    try {
        melody = SettingsFile::read(SettingsFileNames::melody());
    } catch (const std::exception &) {
        // No melody chosen yet: the firing says so when it comes.
    }
    settings.setMelodyPath(melody);

    settings.setHourText(SettingsFile::read(SettingsFileNames::hour()));
    settings.setMinuteText(SettingsFile::read(SettingsFileNames::minute()));
    settings.setSecondText(SettingsFile::read(SettingsFileNames::second()));
}

void SaveAlarmSettings(AlarmSettings &settings, const QString &selectedMelody)
{
    settings.setMelodyPath(selectedMelody);
    SettingsFile::write(SettingsFileNames::melody(), settings.melodyPath());
    SettingsFile::write(SettingsFileNames::hour(), settings.hourText());
    SettingsFile::write(SettingsFileNames::minute(), settings.minuteText());
    SettingsFile::write(SettingsFileNames::second(), settings.secondText());
}
