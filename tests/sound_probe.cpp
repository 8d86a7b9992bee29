// Plays a 3 s tone through QAudioSink alone, fed as the player feeds it, and prints how
// far the output says it has played against the time passed: under Wine this shows what
// its sound output does with a stream, apart from any decoder or player.
#include <QAudioDevice>
#include <QAudioSink>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    QAudioFormat format = device.preferredFormat();
    format.setSampleFormat(QAudioFormat::Int16);
    QAudioSink sink(device, format);
    sink.setBufferSize(format.bytesForDuration(300000));
    QIODevice *output = sink.start();
    const int rate = format.sampleRate();
    const int channels = format.channelCount();
    qint64 frames = 0;
    QElapsedTimer clock;
    clock.start();

    // Silence for a second, the tone from 1 s to 4 s, then silence.
    QTimer feed;
    feed.setInterval(5);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        const qint64 room = sink.bytesFree() / format.bytesPerFrame();
        QByteArray chunk(room * format.bytesPerFrame(), Qt::Uninitialized);
        auto *samples = reinterpret_cast<qint16 *>(chunk.data());
        for (qint64 i = 0; i < room; ++i, ++frames) {
            const bool on = frames >= rate && frames < 4 * rate;
            const auto value = qint16(on ? 16000 * std::sin(2 * M_PI * 440.0 * frames / rate) : 0);
            for (int c = 0; c < channels; ++c)
                samples[i * channels + c] = value;
        }
        output->write(chunk);
    });
    QTimer report;
    report.setInterval(1000);
    QObject::connect(&report, &QTimer::timeout, [&] {
        std::printf("after %lld ms: the output says %lld ms played, %lld ms written\n",
                    clock.elapsed(), sink.processedUSecs() / 1000, frames * 1000 / rate);
        std::fflush(stdout);
    });
    feed.start();
    report.start();
    QTimer::singleShot(5200, &app, &QCoreApplication::quit);
    return app.exec();
}
