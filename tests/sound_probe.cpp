// Plays a 3 s tone through the melody player's own sound output, fed as the player feeds
// it, and prints how far the output says it has played against the time passed: what the
// system's sound output does with a stream, apart from any decoder or player
// (tests/windows_program.py listens to it).
#include "SoundOutput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <vector>

#ifdef Q_OS_WIN
#include <objbase.h>
#endif

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
#ifdef Q_OS_WIN
    CoInitializeEx(nullptr, COINIT_MULTITHREADED); // as the player does
#endif
    SoundOutput *output = SoundOutput::create(&app);
    if (!output->open(300)) {
        std::printf("no sound output\n");
        return 1;
    }
    const QAudioFormat format = output->format();
    const int rate = format.sampleRate();
    const int channels = format.channelCount();
    std::printf("the output mixes at %d Hz, %d channels\n", rate, channels);
    qint64 frames = 0;
    QElapsedTimer clock;

    // Silence for a second, the tone from 1 s to 4 s, then silence.
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    feed.setInterval(5);
    QObject::connect(&feed, &QTimer::timeout, &app, [&] {
        const qint64 room = output->bytesFree() / format.bytesPerFrame();
        if (room <= 0)
            return; // a write of nothing is never made
        if (!clock.isValid())
            clock.start();
        std::vector<qint16> samples(size_t(room * channels));
        for (qint64 i = 0; i < room; ++i) {
            const qint64 n = frames + i;
            const bool on = n >= rate && n < 4 * rate;
            const auto value = qint16(on ? 16000 * std::sin(2 * M_PI * 440.0 * double(n) / rate) : 0);
            for (int c = 0; c < channels; ++c)
                samples[size_t(i * channels + c)] = value;
        }
        const qint64 written = output->write(reinterpret_cast<const char *>(samples.data()),
                                             room * format.bytesPerFrame());
        if (written > 0)
            frames += written / format.bytesPerFrame();
    });
    QTimer report;
    report.setInterval(1000);
    QObject::connect(&report, &QTimer::timeout, &app, [&] {
        std::printf("after %lld ms: the output says %lld ms played, %lld ms written%s\n",
                    clock.isValid() ? clock.elapsed() : 0LL, output->positionUs() / 1000,
                    frames * 1000 / rate, output->isLost() ? ", lost" : "");
        std::fflush(stdout);
    });
    feed.start();
    report.start();
    QTimer::singleShot(5200, &app, &QCoreApplication::quit);
    return app.exec();
}
