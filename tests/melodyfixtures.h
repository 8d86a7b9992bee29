#pragma once

// Melody files made for a test, each in the test's own folder.
#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>

// A mono 16-bit WAV at 44.1 kHz of `frames` samples, each as `sample` gives it.
inline QByteArray monoWav(int frames, const std::function<qint16(int)> &sample)
{
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + frames * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(44100) << quint32(88200)
        << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(frames * 2);
    for (int i = 0; i < frames; ++i)
        out << sample(i);
    return wav;
}

// An MP3 of a steady tone, made with GStreamer's encoder (no gapless header).
inline bool makeMp3(const QString &path, int seconds)
{
    const int buffers = seconds * 44100 / 1024;
    const int status = QProcess::execute(
        QStringLiteral("gst-launch-1.0"),
        {QStringLiteral("-q"), QStringLiteral("audiotestsrc"), QStringLiteral("wave=sine"),
         QStringLiteral("num-buffers=%1").arg(buffers), QStringLiteral("samplesperbuffer=1024"),
         QStringLiteral("!"), QStringLiteral("audio/x-raw,rate=44100,channels=1"),
         QStringLiteral("!"), QStringLiteral("lamemp3enc"), QStringLiteral("bitrate=64"),
         QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=%1").arg(path)});
    return status == 0 && QFileInfo(path).size() > 0;
}

// A copy in `folder` of one of the kinds make-mp3-kinds.py made, which the test embeds
// under :/mp3kinds; empty when it can't be made.
inline QString copyOfKind(const QTemporaryDir &folder, const QString &kind)
{
    const QString fileName = folder.filePath(kind + QStringLiteral(".mp3"));
    if (!QFile::exists(fileName) && !QFile::copy(QStringLiteral(":/mp3kinds/%1.mp3").arg(kind), fileName))
        return {};
    return fileName;
}
