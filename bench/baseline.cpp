// The benchmark's baseline: a bare Qt label clock. A 100 ms timer sets the label only when
// its text changes, and an idle media player exists from the start.
#include <QApplication>
#include <QAudioOutput>
#include <QLabel>
#include <QMediaPlayer>
#include <QTime>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    QLabel label(QStringLiteral("00:00:00"));
    label.setWindowTitle(QStringLiteral("baseline clock"));
    label.resize(185, 65);

    QMediaPlayer player;
    QAudioOutput output;
    player.setAudioOutput(&output);

    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &label, [&label] {
        const QString text = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
        if (text != label.text())
            label.setText(text);
    });
    timer.start(100);

    label.show();
    return app.exec();
}
