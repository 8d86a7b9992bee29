#pragma once

// core/: the alarm's texts, the settings files, the clock text, the tick's decisions, the
// player's protocol and state machine. Qt Core only (docs/architecture.md).

#include <QString>
#include <QStringList>

QT_BEGIN_NAMESPACE
class QDir;
QT_END_NAMESPACE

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

// The melody folder to enter at start: "Music" in the folder the program was started in.
// On Windows, where that has none, the "Music" beside the program: a shortcut without a
// working folder, a logon task or the Run box starts it in another folder (system32).
QString MelodyFolderToEnter(const QDir &start, const QString &programFolder);

// Always joined with ":", whatever the user's time separator is.
QString BuildAlarmText(const AlarmSettings &settings);

// The settings files live in the melody folder, which is passed in: nothing here depends
// on the working directory.

// Restoring drops the line breaks at the very end of a file (any run of CR and LF): an
// editor, or `echo`, ends a file with one, and no clock text or file name holds one there.
// A byte-order mark at its start is dropped too (SettingsFile::read()).
// Everything else comes back exactly as SettingsFile::read() gives it.

// Reads the chosen melody from "Musica.txt". A first start has none, so a missing file
// is silent and leaves no melody chosen; a file that is there but can't be read (not a
// regular file, unreadable, over the capacity) fails as the time files do, also with no
// melody chosen.
// A saved path that names nothing while a file of its name lies in the folder (the folder
// was moved, a portable copy say) gives that file; the file itself is left as it is.
void RestoreMelody(AlarmSettings &settings, const QDir &folder);

// Reads the three time files in order, each on its own: a file that can't be read leaves
// its text as it was and the others still load. Returns the failures' messages, one per
// file that failed, in file order.
QStringList RestoreAlarmSettings(AlarmSettings &settings, const QDir &folder);

// What a confirm does to the time fields before they are saved: a one-digit minute or
// second gets its leading zero, so the time confirmed rings. Returns why the fields then
// name no time of day (the box the dialog shows), or empty when the alarm can ring; such
// a text is saved as typed all the same: it is how a user turns the alarm off.
QString ConfirmAlarmTimes(AlarmSettings &settings);

// Takes the melody to save (empty for none) and writes the four files in order, all or
// nothing: every text is checked first, and when a write fails, the files written before
// it are put back as they were (one that wasn't there is removed again) and the melody
// stays the one held before. A melody whose name the file can't keep (a lone line break
// would come back as CR LF) is refused before anything changes, and so is one whose path
// is too long for the player. Where the ANSI code page lacks a letter of the path
// (Windows), its short form is written, which names the same file; without one the
// melody is refused. The melody held is the one selected, as it stands.
void SaveAlarmSettings(AlarmSettings &settings, const QDir &folder, const QString &selectedMelody);
