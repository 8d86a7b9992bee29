// The melody player: one process per alarm, driven by the clock over a pipe.
#include "PlayerProtocol.h"
#include "AlarmPlayer.h"
#include "CommandInput.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#  define ZVONTIK_LEAK_CHECK
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define ZVONTIK_LEAK_CHECK
#  endif
#endif
#ifdef ZVONTIK_LEAK_CHECK
#  include <sanitizer/lsan_interface.h>
#endif

#ifdef Q_OS_UNIX
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif
#else
#include <fcntl.h>
#include <io.h>
#include <objbase.h>
#endif

namespace {

int run(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
#ifdef Q_OS_WIN
    // The lines end in "\n" alone, both ways.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    // The sound device and the decoder speak COM: the player is in it for its whole life.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
#endif

    AlarmPlayer player([](const PlayerProtocol::Event &event) {
        const QByteArray line = PlayerProtocol::eventLine(event);
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    });
    CommandInput input;
    QObject::connect(&input, &CommandInput::lineReceived, &player, [&player](const QByteArray &line) {
        player.handle(PlayerProtocol::parseCommand(line));
    });
    QObject::connect(&input, &CommandInput::closed, &player,
                     [&player] { player.handle({PlayerProtocol::Command::Release, 0, {}}); });
    QObject::connect(&player, &AlarmPlayer::done, &app, [] {
#ifdef Q_OS_UNIX
        // The sound library can hang on its way out when the sound server did; the clock
        // doesn't wait for that, and neither does this process.
        ::alarm(3);
#endif
        QCoreApplication::quit();
    }, Qt::QueuedConnection);
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_LINUX
    // While the sound server hangs, the main thread waits inside the sound library and
    // never sees its input close: the kernel ends this process with the clock instead.
    const pid_t clock = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The clock went before that took hold. Had it gone even earlier, the input is
    // closed already and is seen at once: nothing blocks yet.
    if (::getppid() != clock)
        std::_Exit(0);
#endif
    const int code = run(argc, argv);
    // Everything of ours is gone and every line is out. The libraries' own teardown at
    // exit is skipped: Qt 6.4's PulseAudio engine, destroyed there while its sound
    // thread still runs, can abort the process in a libpulse assertion.
    std::fflush(stdout);
#ifdef ZVONTIK_LEAK_CHECK
    __lsan_do_leak_check();
#endif
    std::_Exit(code);
}
