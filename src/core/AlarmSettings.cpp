#include "AlarmSettings.h"

#include "AlarmPlayback.h"
#include "AlarmTrigger.h"
#include "Failure.h"
#include "LocalText.h"
#include "SettingsFile.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#  include <sys/stat.h>
#endif

#include <utility>
#include <vector>

QString BuildAlarmText(const AlarmSettings &settings)
{
    return settings.hourText() + QLatin1Char(':') + settings.minuteText() + QLatin1Char(':')
        + settings.secondText();
}

QString MelodyFolderToEnter(const QDir &start, const QString &programFolder)
{
    const QString name = QStringLiteral("Music");
#ifdef Q_OS_WIN
    const QDir beside(programFolder);
    if (!QFileInfo(start.filePath(name)).isDir() && QFileInfo(beside.filePath(name)).isDir())
        return beside.filePath(name);
#else
    // The launcher starts the program in its data folder.
    Q_UNUSED(start);
    Q_UNUSED(programFolder);
#endif
    return name;
}

QString ConfirmAlarmTimes(AlarmSettings &settings)
{
    settings.setMinuteText(AlarmTrigger::confirmedMinuteOrSecond(settings.minuteText()));
    settings.setSecondText(AlarmTrigger::confirmedMinuteOrSecond(settings.secondText()));
    return AlarmTrigger::noTimeOfDay(settings.hourText(), settings.minuteText(),
                                     settings.secondText());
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

// Whether the path names a file (or, with folders, anything), by the name's own bytes:
// Qt's conversion would lose those that aren't UTF-8 on Linux.
bool exists(const QString &path, bool filesOnly)
{
#ifdef Q_OS_UNIX
    struct stat info {};
    return ::stat(LocalText::encodeFileName(path).constData(), &info) == 0
        && (!filesOnly || S_ISREG(info.st_mode));
#else
    const QFileInfo info(path);
    return filesOnly ? info.isFile() : info.exists();
#endif
}

// A melody folder that was moved (a portable copy, say) leaves the saved full path naming
// nothing: a file of the same name in the melody folder is the one that was picked.
QString foundMelody(const QDir &folder, const QString &saved)
{
    if (saved.isEmpty() || exists(folder.filePath(saved), false))
        return saved;
    const QString name = QFileInfo(QDir::fromNativeSeparators(saved)).fileName();
    const QString here = folder.filePath(name);
    return !name.isEmpty() && exists(here, true) ? QDir::toNativeSeparators(here) : saved;
}

// What is written for the melody: the path as it stands, or on Windows its short form
// where the code page lacks a letter of it.
QString savedMelody(const QString &selected)
{
    // The player couldn't open it at the alarm second. The path held is checked, as the
    // running program plays that one.
    if (LocalText::encodeFileName(selected).size() >= PlayerProtocol::MaxPathBytes)
        fail(PlayerMessages::pathTooLong());
    QString melody = selected;
    if (!SettingsFile::readsBack(melody)) {
        if (SettingsFile::holdsLetters(melody))
            fail(QStringLiteral("В имени файла мелодии есть перевод строки, а такое имя не "
                                "сохраняется: переименуйте файл и выберите его снова"));
        // The short form names the same file, made by Windows of letters the system's
        // code pages hold.
        melody = LocalText::shortFileName(melody);
        if (!SettingsFile::readsBack(melody))
            fail(QStringLiteral("В пути к файлу мелодии есть буквы, которых нет в кодировке "
                                "системы, а короткого имени у файла нет, поэтому путь не "
                                "сохраняется: переименуйте файл или его папку и выберите "
                                "файл снова"));
    }
    return melody;
}

} // namespace

void RestoreMelody(AlarmSettings &settings, const QDir &folder)
{
    settings.setMelodyPath(QString());
    if (!QFileInfo::exists(folder.filePath(SettingsFileNames::melody())))
        return; // no melody chosen yet: the firing says so when it comes
    settings.setMelodyPath(foundMelody(folder, restoredText(folder, SettingsFileNames::melody())));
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
    const QString melody = savedMelody(selectedMelody);
    const std::pair<QString, QString> files[] = {
        {SettingsFileNames::melody(), melody},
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
