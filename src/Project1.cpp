#include "ErrorBox.h"
#include "MediaPlayer.h"
#include "RegionalSettings.h"
#include "SingleInstance.h"
#include "SystemPower.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "WindowStyle.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>

#include <cstdio>

#ifdef Q_OS_UNIX
#  include <csignal>
#endif

int main(int argc, char *argv[])
{
#ifdef Q_OS_UNIX
    // Over a file-size limit a write then fails, and says so in a box, instead of the
    // signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    QApplication app(argc, argv);
    const QString programName = QStringLiteral("Звонтик");
    QApplication::setApplicationName(programName);
    QApplication::setApplicationVersion(QStringLiteral(ZVONTIK_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zvontik.png")));

    // Started again while it runs (from the menu after the login's start): the running
    // clock comes to the front, and nothing else opens. One that holds the lock but
    // doesn't answer is said in a box, and on the error output for a start from a
    // terminal or a script, and the start fails.
    ErrorBox errors(programName);
    SingleInstance instance;
    switch (instance.claim()) {
    case SingleInstance::Claim::Holds:
        break;
    case SingleInstance::Claim::Shown:
        return 0;
    case SingleInstance::Claim::Unreachable:
        std::fprintf(stderr, "zvontik: %s\n", qUtf8Printable(instance.failure()));
        errors.showError(instance.failure());
        return 1;
    }

    MediaPlayer player(errors);
    SystemPower power;

    TForm1 Form1(player, errors, RegionalSettings::userTimeFormat());
    Form1.setPower(&power);
    QObject::connect(&instance, &SingleInstance::showRequested, &Form1,
                     [&Form1] { showWindow(&Form1); });
    Form1.setTimeFormatSource(&RegionalSettings::userTimeFormat);
#ifdef Q_OS_WIN
    RegionalSettings::RegionalSettingsWatcher watcher([&Form1] {
        QEvent change(QEvent::LocaleChange);
        QCoreApplication::sendEvent(&Form1, &change);
    });
    app.installNativeEventFilter(&watcher);
#endif
    TForm2 Form2(errors);
    Form1.setAlarmSettings(&Form2);
    player.setFolder(Form2.melodyFolder());
    TForm3 Form3;
    TForm4 Form4;
    Form1.setWindows(&Form2, &Form3, &Form4);

    Form1.show();
    return app.exec();
}
