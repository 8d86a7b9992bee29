#pragma once

// A private PulseAudio sound server with a null sink, for tests that need real sound
// output, and the faults of a real server: killed, stopped, resumed.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// Under the sanitizers every process runs several times slower; deadlines stretch.
inline int scaled(int ms)
{
    return qEnvironmentVariableIsSet("ZVONTIK_LOOSE_TIMING") ? ms * 5 : ms;
}

class SoundServer
{
public:
    SoundServer()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
            return;
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        m_env.insert(QStringLiteral("HOME"), m_dir.path());
        m_env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket());
        start();
    }

    // A server killed comes back on the same socket, as one restarted by the session.
    void start()
    {
        m_server.setProcessEnvironment(m_env);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                        QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm=yes"),
                        QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-level=error"),
                        QStringLiteral("--load=module-null-sink sink_name=zvontik_test"),
                        QStringLiteral("--load=module-native-protocol-unix")});
        m_server.waitForStarted();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 15000 && m_server.state() == QProcess::Running) {
            if (pactl({QStringLiteral("set-default-sink"), QStringLiteral("zvontik_test")}))
                return;
            QTest::qWait(100);
        }
        m_server.kill();
        m_server.waitForFinished();
    }

    ~SoundServer()
    {
        if (m_server.state() != QProcess::NotRunning) {
            resume();
            m_server.kill();
            m_server.waitForFinished();
        }
    }

    bool isRunning() const { return m_server.state() == QProcess::Running; }
    // What a client of this server runs with.
    QProcessEnvironment environment() const { return m_env; }
    QString socket() const { return m_dir.filePath(QStringLiteral("pulse/native")); }

    void kill()
    {
        m_server.kill();
        m_server.waitForFinished();
    }
    void pause() { ::kill(pid_t(m_server.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(m_server.processId()), SIGCONT); }

private:
    bool pactl(const QStringList &arguments)
    {
        QProcess tool;
        tool.setProcessEnvironment(m_env);
        tool.start(QStringLiteral("pactl"), arguments);
        return tool.waitForFinished(5000) && tool.exitStatus() == QProcess::NormalExit
            && tool.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    QProcess m_server;
};
