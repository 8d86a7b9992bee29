#include "core/AlarmSettings.h"

#include "core/Failure.h"
#include "core/SettingsFile.h"

#include <QDir>
#include <QFileInfo>

QString BuildAlarmText(const AlarmSettings &settings)
{
    return settings.hourText() + QLatin1Char(':') + settings.minuteText() + QLatin1Char(':')
        + settings.secondText();
}

void RestoreMelody(AlarmSettings &settings, const QDir &folder)
{
    settings.setMelodyPath(QString());
    if (!QFileInfo::exists(folder.filePath(SettingsFileNames::melody())))
        return; // no melody chosen yet: the firing says so when it comes
    settings.setMelodyPath(SettingsFile::read(folder, SettingsFileNames::melody()));
}

void RestoreAlarmSettings(AlarmSettings &settings, const QDir &folder)
{
    settings.setHourText(SettingsFile::read(folder, SettingsFileNames::hour()));
    settings.setMinuteText(SettingsFile::read(folder, SettingsFileNames::minute()));
    settings.setSecondText(SettingsFile::read(folder, SettingsFileNames::second()));
}

void SaveAlarmSettings(AlarmSettings &settings, const QDir &folder, const QString &selectedMelody)
{
    if (!SettingsFile::readsBack(selectedMelody))
        fail(QStringLiteral("В имени файла мелодии есть перевод строки, а такое имя не "
                            "сохраняется: переименуйте файл и выберите его снова"));
    settings.setMelodyPath(selectedMelody);
    SettingsFile::write(folder, SettingsFileNames::melody(), settings.melodyPath());
    SettingsFile::write(folder, SettingsFileNames::hour(), settings.hourText());
    SettingsFile::write(folder, SettingsFileNames::minute(), settings.minuteText());
    SettingsFile::write(folder, SettingsFileNames::second(), settings.secondText());
}
