#include "AlarmSettings.h"

#include "Failure.h"
#include "SettingsFile.h"

#include <QDir>
#include <QFileInfo>

#include <utility>
#include <vector>

QString BuildAlarmText(const AlarmSettings &settings)
{
    return settings.hourText() + QLatin1Char(':') + settings.minuteText() + QLatin1Char(':')
        + settings.secondText();
}

namespace {

QString restoredText(const QDir &folder, const QString &fileName)
{
    QString text = SettingsFile::read(folder, fileName);
    qsizetype end = text.size();
    while (end > 0 && (text.at(end - 1) == QLatin1Char('\r') || text.at(end - 1) == QLatin1Char('\n')))
        --end;
    text.truncate(end);
    return text;
}

} // namespace

void RestoreMelody(AlarmSettings &settings, const QDir &folder)
{
    settings.setMelodyPath(QString());
    if (!QFileInfo::exists(folder.filePath(SettingsFileNames::melody())))
        return; // no melody chosen yet: the firing says so when it comes
    settings.setMelodyPath(restoredText(folder, SettingsFileNames::melody()));
}

QStringList RestoreAlarmSettings(AlarmSettings &settings, const QDir &folder)
{
    using Setter = void (AlarmSettings::*)(const QString &);
    const std::pair<QString, Setter> files[] = {
        {SettingsFileNames::hour(), &AlarmSettings::setHourText},
        {SettingsFileNames::minute(), &AlarmSettings::setMinuteText},
        {SettingsFileNames::second(), &AlarmSettings::setSecondText},
    };
    QStringList failures;
    for (const auto &[fileName, set] : files) {
        try {
            (settings.*set)(restoredText(folder, fileName));
        } catch (const std::exception &e) {
            failures << failureMessage(e);
        }
    }
    return failures;
}

void SaveAlarmSettings(AlarmSettings &settings, const QDir &folder, const QString &selectedMelody)
{
    if (!SettingsFile::readsBack(selectedMelody))
        fail(QStringLiteral("В имени файла мелодии есть перевод строки, а такое имя не "
                            "сохраняется: переименуйте файл и выберите его снова"));
    const std::pair<QString, QString> files[] = {
        {SettingsFileNames::melody(), selectedMelody},
        {SettingsFileNames::hour(), settings.hourText()},
        {SettingsFileNames::minute(), settings.minuteText()},
        {SettingsFileNames::second(), settings.secondText()},
    };
    for (const auto &file : files)
        SettingsFile::checkFits(file.second);

    std::vector<SettingsFile::Kept> written;
    try {
        for (const auto &[fileName, text] : files) {
            SettingsFile::Kept before = SettingsFile::keep(folder, fileName);
            SettingsFile::write(folder, fileName, text);
            written.push_back(std::move(before));
        }
    } catch (const std::exception &) {
        // The file that failed is as it was (write() leaves it so); the ones before it
        // are put back, so the alarm on disk stays the old one whole.
        for (auto it = written.crbegin(); it != written.crend(); ++it)
            SettingsFile::putBack(folder, *it);
        throw;
    }
    settings.setMelodyPath(selectedMelody);
}
