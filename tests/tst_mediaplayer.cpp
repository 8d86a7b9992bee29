#include "widgetfixtures.h"
#include "melodyfixtures.h"
#include "soundserver.h"

#include <QDateTime>
#include <QLocalServer>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The start of the second we are in: what a firing now is for.
qint64 thisSecond()
{
    return now() / 1000 * 1000;
}

// The player processes the clock has running.
int runningPlayers(const MediaPlayer &player)
{
    int running = 0;
    for (const QProcess *process : player.findChildren<QProcess *>()) {
        if (process->state() != QProcess::NotRunning)
            ++running;
    }
    return running;
}

// A player program that misbehaves, as a shell script.
QString fakePlayer(const WorkingFolder &folder, const QByteArray &body)
{
    const QString path = folder.filePath(QStringLiteral("fake-player"));
    folder.write(QStringLiteral("fake-player"), "#!/bin/sh\n" + body + '\n');
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The clock's player driving the real player program (unless a test sets another), in a
// folder of its own, and the melody's path there.
struct ClockPlayer
{
    explicit ClockPlayer(const QString &melody = QStringLiteral("a.mp3"))
        : path(folder.filePath(melody))
    {
        player.setProgram(QStringLiteral(PLAYER_PROGRAM));
    }

    WorkingFolder folder;
    const QString path;
    ErrorRecorder errors;
    MediaPlayer player{errors};
};

// A sound server that takes the connection and never answers, where the players started
// while it stands look for the server.
class HungSoundServer
{
public:
    explicit HungSoundServer(const WorkingFolder &folder)
        : m_previous(qgetenv("PULSE_SERVER"))
    {
        m_listening = m_server.listen(folder.filePath(QStringLiteral("hung-server")));
        qputenv("PULSE_SERVER", "unix:" + m_server.fullServerName().toUtf8());
    }
    ~HungSoundServer() { leave(); }

    bool isListening() const { return m_listening; }
    bool wasAsked() const { return m_server.hasPendingConnections(); }
    // Players started from now on find the real server again.
    void leave() { qputenv("PULSE_SERVER", m_previous); }

private:
    QLocalServer m_server;
    const QByteArray m_previous;
    bool m_listening = false;
};

} // namespace

// The clock's side: every call returns at once, and each firing shows at most one box.
class TestMediaPlayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.isRunning());
        qputenv("PULSE_SERVER", m_server.environment().value(QStringLiteral("PULSE_SERVER")).toUtf8());
    }

    void ringsWithoutABoxAndLeavesNothingRunning()
    {
        ClockPlayer f;
        auto &[folder, path, errors, player] = f;
        QVERIFY(makeMp3(path, 1));
        // As far ahead as the clock prepares.
        const qint64 due = (now() / 1000 + AlarmPlayback::PrepareAheadSeconds) * 1000;
        player.prepare(path, due);
        QCOMPARE(runningPlayers(player), 1);
        QTRY_VERIFY_WITH_TIMEOUT(now() >= due, AlarmPlayback::PrepareAheadSeconds * 1000 + 1000);
        player.play(path, due);
        // Still the prepared player: nothing new was started for the firing.
        QCOMPARE(player.findChildren<QProcess *>().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(runningPlayers(player), 0, scaled(5000));
        // A box would be posted when the process ended: the loop runs what was posted.
        QCoreApplication::processEvents();
        QCOMPARE(errors.messages, QStringList());
        QCOMPARE(player.findChildren<QProcess *>().size(), 0);
    }

    void oneBoxPerFailedFiring_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ahead");
        QTest::addColumn<QString>("message");

        for (const bool ahead : {false, true}) {
            const char *when = ahead ? "prepared ahead" : "not prepared";
            QTest::addRow("no melody file, %s", when) << QStringLiteral("missing.mp3") << ahead
                                                     << QStringLiteral("Resource not found.");
            QTest::addRow("not audio, %s", when) << QStringLiteral("text.mp3") << ahead
                                                << QStringLiteral("Could not determine type of stream.");
        }
    }

    void oneBoxPerFailedFiring()
    {
        QFETCH(QString, name);
        QFETCH(bool, ahead);
        QFETCH(QString, message);
        ClockPlayer f(name);
        auto &[folder, path, errors, player] = f;
        folder.write(QStringLiteral("text.mp3"), "These are not the notes you are looking for.\n");
        if (ahead) {
            player.prepare(path, now() + 1000);
            // A failure found ahead is only a forecast: no box for it.
            QTRY_COMPARE_WITH_TIMEOUT(runningPlayers(player), 0, scaled(5000));
            QCOMPARE(errors.messages, QStringList());
        }
        player.play(path, thisSecond());
        QTRY_COMPARE_WITH_TIMEOUT(errors.messages.size(), 1, scaled(5000));
        QTRY_COMPARE_WITH_TIMEOUT(runningPlayers(player), 0, scaled(5000));
        QCOMPARE(errors.messages, QStringList(message));
    }

    // The shipped sample rings for a melody that can't be played, and the box says so; a
    // sample that can't be played either leaves the melody's own box.
    void sampleRingsInstead_data()
    {
        QTest::addColumn<bool>("sampleThere");
        QTest::addColumn<QString>("message");
        QTest::newRow("the sample rings")
            << true << PlayerMessages::sampleInstead(u"missing.mp3"_s, u"Resource not found."_s);
        QTest::newRow("the sample is gone too") << false << QStringLiteral("Resource not found.");
    }

    void sampleRingsInstead()
    {
        QFETCH(bool, sampleThere);
        QFETCH(QString, message);
        ClockPlayer f(QStringLiteral("missing.mp3"));
        auto &[folder, path, errors, player] = f;
        const QString sample = folder.filePath(QStringLiteral("zvontik.mp3"));
        if (sampleThere)
            QVERIFY(makeMp3(sample, 1));
        player.setSampleMelody(sample);
        player.play(path, thisSecond());
        QTRY_COMPARE_WITH_TIMEOUT(errors.messages.size(), 1, scaled(8000));
        QCOMPARE(errors.messages, QStringList(message));
        // The sample plays to its end, and nothing is left running.
        QTRY_COMPARE_WITH_TIMEOUT(runningPlayers(player), 0, scaled(8000));
        QCoreApplication::processEvents();
        QCOMPARE(errors.messages.size(), 1);
    }

    // Missing at the forecast, back for the firing: it rings.
    void forecastFailureIsTriedAgain()
    {
        ClockPlayer f;
        auto &[folder, path, errors, player] = f;
        QVERIFY(makeMp3(path + QStringLiteral(".away"), 1));
        player.prepare(path, now() + 3000);
        QTRY_COMPARE_WITH_TIMEOUT(runningPlayers(player), 0, scaled(5000));
        QVERIFY(QFile::rename(path + QStringLiteral(".away"), path));
        player.play(path, thisSecond());
        QCOMPARE(runningPlayers(player), 1);
        QTRY_COMPARE_WITH_TIMEOUT(runningPlayers(player), 0, scaled(6000));
        // A box would be posted when the process ended: the loop runs what was posted.
        QCoreApplication::processEvents();
        QCOMPARE(errors.messages, QStringList());
    }

    void brokenPlayers_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("message");

        QTest::newRow("no player program") << QByteArray() << PlayerMessages::notStarted();
        QTest::newRow("never answers") << QByteArray("exec sleep 60") << PlayerMessages::noAnswer();
        QTest::newRow("answers nonsense") << QByteArray("echo 'ready now'; exec sleep 60")
                                         << PlayerMessages::badAnswer();
        QTest::newRow("an endless line") << QByteArray("yes | tr -d '\\n'") << PlayerMessages::badAnswer();
        QTest::newRow("crashes") << QByteArray("kill -SEGV $$") << PlayerMessages::stopped();
        QTest::newRow("dies after starting the melody")
            << QByteArray("read line; echo ready; echo started 3000; exit 1") << PlayerMessages::stopped();
        // A length that would switch the hang deadline off.
        QTest::newRow("a melody longer than a day")
            << QByteArray("read line; echo ready; echo started 86400001; exec sleep 60")
            << PlayerMessages::badAnswer();
        QTest::newRow("a length of 18 digits")
            << QByteArray("read line; echo ready; echo started 999999999999999999; exec sleep 60")
            << PlayerMessages::badAnswer();
        // Read whole up to the limit; one byte more is refused whole, not read cut short.
        const int longest = PlayerProtocol::MaxLineBytes;
        const auto failedWith = [](int letters) {
            return "read line; printf 'failed %s\\n' \"$(head -c " + QByteArray::number(letters)
                + " /dev/zero | tr '\\0' A)\"; exec sleep 60";
        };
        QTest::newRow("the longest line") << failedWith(longest - 7)
                                          << QString(longest - 7, QLatin1Char('A'));
        QTest::newRow("a line a byte too long") << failedWith(longest - 6)
            << PlayerMessages::badAnswer();
    }

    void brokenPlayers()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, message);
        ClockPlayer f;
        auto &[folder, path, errors, player] = f;
        player.setProgram(script.isEmpty() ? folder.filePath(QStringLiteral("none"))
                                           : fakePlayer(folder, script));
        QElapsedTimer call;
        call.start();
        player.play(path, thisSecond());
        QVERIFY2(call.elapsed() < scaled(50), "the call returns at once");
        QTRY_COMPARE_WITH_TIMEOUT(errors.messages.size(), 1, AlarmPlayback::ResponseMs + scaled(2000));
        QTRY_COMPARE_WITH_TIMEOUT(runningPlayers(player), 0, scaled(3000));
        // A box would be posted when the process ended: the loop runs what was posted.
        QCoreApplication::processEvents();
        QCOMPARE(errors.messages, QStringList(message));
    }

    // A player that dies mid-melody is replaced once: the fresh one is told, once ready,
    // how far into the melody it is. Its own death is the firing's one box.
    void diedMidMelodyIsReplacedOnce()
    {
        ClockPlayer f;
        auto &[folder, path, errors, player] = f;
        // Each run notes what the clock told it, starts a minute's melody, and dies.
        player.setProgram(fakePlayer(folder, "read prepare; echo \"$prepare\" >> told; echo ready;"
                                             " read play; echo \"$play\" >> told;"
                                             " echo started 60000; sleep 1; exit 1"));
        player.play(path, thisSecond());
        QTRY_COMPARE_WITH_TIMEOUT(errors.messages.size(), 1, scaled(8000));
        QTRY_COMPARE_WITH_TIMEOUT(runningPlayers(player), 0, scaled(3000));
        QCoreApplication::processEvents();
        QCOMPARE(errors.messages, QStringList(PlayerMessages::stopped()));
        const QList<QByteArray> told = folder.read(QStringLiteral("told")).split('\n');
        const QByteArray prepare = PlayerProtocol::commandLine({PlayerProtocol::Command::Prepare, 0, path}).chopped(1);
        QCOMPARE(told.size(), 5);
        QCOMPARE(told[0], prepare);
        QCOMPARE(told[1], QByteArray("play"));
        QCOMPARE(told[2], prepare);
        const PlayerProtocol::Command play = PlayerProtocol::parseCommand(told[3]);
        QCOMPARE(play.kind, PlayerProtocol::Command::Play);
        // At least the second the first one played, and about that.
        QVERIFY2(play.offsetMs >= 1000 && play.offsetMs < 1000 + scaled(2000), told[3].constData());
        QCOMPARE(told[4], QByteArray());
    }

    // Paths as long as the system allows ring; a longer one is refused before any player
    // is started, with a box that says why.
    void longPaths_data()
    {
        QTest::addColumn<int>("folders");
        QTest::addColumn<QString>("message");

        // Twelve folders of 120 Cyrillic letters: 2.9 KB of UTF-8, 8.7 KB encoded.
        QTest::newRow("a 2.9 KB Cyrillic path rings") << 12 << QString();
        // Eighteen: 4.3 KB, more than any path the system opens.
        QTest::newRow("a path over the system's limit") << 18 << PlayerMessages::pathTooLong();
    }

    void longPaths()
    {
        QFETCH(int, folders);
        QFETCH(QString, message);
        ClockPlayer f;
        auto &[folder, shortPath, errors, player] = f;
        QString path = folder.path();
        for (int i = 0; i < folders; ++i)
            path += QLatin1Char('/') + QString(120, QChar(0x0416));
        path += QStringLiteral("/Утро.mp3");
        if (message.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QVERIFY(makeMp3(path, 1));
        }
        player.prepare(path, now() + 2000);
        QTRY_COMPARE_WITH_TIMEOUT(runningPlayers(player), 0, scaled(6000));
        player.play(path, thisSecond());
        QCOMPARE(runningPlayers(player), message.isEmpty() ? 1 : 0);
        QTRY_COMPARE_WITH_TIMEOUT(runningPlayers(player), 0, scaled(6000));
        QCoreApplication::processEvents();
        QCOMPARE(errors.messages, message.isEmpty() ? QStringList() : QStringList(message));
    }

    // The player takes the longest line whole: the longest path the system opens (4,095
    // bytes, every one escaped), due at the latest moment. It ends at once, without a
    // word, on a line a byte longer.
    void playerTakesLinesUpToTheLimit_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QByteArray>("said");

        QTest::newRow("the longest line") << QByteArray() << QByteArray("failed Resource%20not%20found.\n");
        QTest::newRow("a byte too long") << QByteArray("a") << QByteArray();
    }

    void playerTakesLinesUpToTheLimit()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QByteArray, said);
        WorkingFolder folder;
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(QStringLiteral(PLAYER_PROGRAM), {});
        QByteArray line = "prepare 253402300799999 %2F";
        for (int i = 0; i < 2047; ++i)
            line += "%D0%96";
        QCOMPARE(line.size(), 12309);
        run.write(line + extra + '\n');
        QVERIFY(run.waitForFinished(scaled(5000)));
        QCOMPARE(run.readAllStandardOutput(), said);
    }

    // Every alarm whose player can't be started gives its box and leaves no descriptor open.
    void failedStartsLeaveNoDescriptors()
    {
        ClockPlayer f;
        auto &[folder, path, errors, player] = f;
        player.setProgram(folder.filePath(QStringLiteral("none")));
        const auto openDescriptors = [] { return QDir(QStringLiteral("/proc/self/fd")).count(); };
        const uint before = openDescriptors();
        for (int alarm = 1; alarm <= 5; ++alarm) {
            player.prepare(path, now() + 2000);
            // The forecast fails without a box; the firing tries again.
            QTRY_COMPARE_WITH_TIMEOUT(player.findChildren<QProcess *>().size(), 0, scaled(3000));
            QCOMPARE(errors.messages.size(), alarm - 1);
            player.play(path, thisSecond() + alarm * 1000);
            QTRY_COMPARE_WITH_TIMEOUT(errors.messages.size(), alarm, scaled(3000));
            QTRY_COMPARE_WITH_TIMEOUT(player.findChildren<QProcess *>().size(), 0, scaled(3000));
        }
        QCOMPARE(errors.messages, QStringList(5, PlayerMessages::notStarted()));
        QCOMPARE(openDescriptors(), before);
    }

    // A program that can't run: the player let go while it is still starting is gone
    // too once its start has failed.
    void playerLetGoWhileFailingToStartIsGone()
    {
        ClockPlayer f;
        auto &[folder, path, errors, player] = f;
        player.setProgram(fakePlayer(folder, QByteArray()));
        folder.write(QStringLiteral("fake-player"), QByteArray("\x7f" "ELF not really", 15));
        player.prepare(path, now() + 2000);
        player.play(folder.filePath(QStringLiteral("b.mp3")), thisSecond());
        QTRY_COMPARE_WITH_TIMEOUT(errors.messages, QStringList(PlayerMessages::notStarted()), scaled(3000));
        QTRY_COMPARE_WITH_TIMEOUT(player.findChildren<QProcess *>().size(), 0, scaled(3000));
    }

    // A sound server that takes the connection and never answers: the player waits for
    // it, the clock doesn't, and the firing gets one box, which says it is the sound
    // output that failed, once fresh players have tried it for a while.
    void hungSoundServer()
    {
        ClockPlayer f;
        auto &[folder, path, errors, player] = f;
        QVERIFY(makeMp3(path, 1));
        HungSoundServer hung(folder);
        QVERIFY(hung.isListening());
        QElapsedTimer call;
        call.start();
        player.play(path, thisSecond());
        QVERIFY2(call.elapsed() < scaled(50), "the call returns at once");
        QTRY_VERIFY_WITH_TIMEOUT(hung.wasAsked(), scaled(3000));
        QTest::qWait(AlarmPlayback::ResponseMs);
        QCOMPARE(errors.messages, QStringList());
        // Each player waits up to its open deadline, 3 s, for the server.
        QTRY_COMPARE_WITH_TIMEOUT(errors.messages.size(), 1,
                                  AlarmPlayback::OutputRetryMs - AlarmPlayback::ResponseMs + 3000
                                      + scaled(2000));
        hung.leave();
        QTRY_COMPARE_WITH_TIMEOUT(runningPlayers(player), 0, scaled(3000));
        QCOMPARE(errors.messages, QStringList(QStringLiteral("Could not open audio device for playback.")));
    }

    // The same server stalled across the second and back a few seconds on: a fresh
    // player opens it, and the alarm rings late with no box.
    void soundServerBackWithinTheRetries()
    {
        ClockPlayer f;
        auto &[folder, path, errors, player] = f;
        QVERIFY(makeMp3(path, 1));
        HungSoundServer hung(folder);
        QVERIFY(hung.isListening());
        player.play(path, thisSecond());
        QTRY_VERIFY_WITH_TIMEOUT(hung.wasAsked(), scaled(3000));
        hung.leave();
        // Rung and ended: no player left, and no box.
        QTRY_COMPARE_WITH_TIMEOUT(player.busy(), false, AlarmPlayback::OutputRetryMs + scaled(5000));
        QCoreApplication::processEvents();
        QCOMPARE(errors.messages, QStringList());
    }

    // The next alarm's player is prepared beside a playing melody; at its second the
    // melody playing is let go and the prepared one sounds: one player, not a fresh one.
    void nextAlarmPreparedBesideTheMelody()
    {
        ClockPlayer f;
        auto &[folder, path, errors, player] = f;
        QVERIFY(makeMp3(path, 20));
        const QString next = folder.filePath(QStringLiteral("b.mp3"));
        QVERIFY(makeMp3(next, 1));
        player.play(path, thisSecond());
        QTRY_COMPARE_WITH_TIMEOUT(runningPlayers(player), 1, scaled(1000));
        const qint64 due = (now() / 1000 + AlarmPlayback::PrepareAheadSeconds) * 1000;
        player.prepare(next, due);
        QCOMPARE(runningPlayers(player), 2);
        QTRY_VERIFY_WITH_TIMEOUT(now() >= due, AlarmPlayback::PrepareAheadSeconds * 1000 + 1000);
        player.play(next, due);
        QTRY_COMPARE_WITH_TIMEOUT(runningPlayers(player), 1, scaled(2500));
        QCOMPARE(player.findChildren<QProcess *>().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(runningPlayers(player), 0, scaled(5000));
        QCoreApplication::processEvents();
        QCOMPARE(errors.messages, QStringList());
        QVERIFY(!player.busy());
    }

    void stopEndsThePlayerAtOnce()
    {
        ClockPlayer f;
        auto &[folder, path, errors, player] = f;
        QVERIFY(makeMp3(path, 20));
        player.play(path, thisSecond());
        QTest::qWait(1500);
        QCOMPARE(runningPlayers(player), 1);
        player.stop();
        QTRY_COMPARE_WITH_TIMEOUT(runningPlayers(player), 0, scaled(1000));
        QCOMPARE(errors.messages, QStringList());
    }

private:
    SoundServer m_server;
};

QTEST_MAIN(TestMediaPlayer)
#include "tst_mediaplayer.moc"
