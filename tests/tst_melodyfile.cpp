/*
 * Checks two answers about a melody's path: what, if anything, stops it from being opened, given
 * as a message or an empty string, and whether the file there is still the one seen earlier, told
 * by comparing two stamps. Each test has a table whose first column is a keyword; the test body
 * turns that keyword into a path or a change on disk, then compares the answer with the other
 * column. Rows share nothing on disk, because each run makes its own temporary folder.
 */
#include "corefixtures.h"
#include "MelodyFile.h"

#include <QDateTime>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace {

// To the nanosecond where the system keeps that, so only what a row changes differs.
bool setModifiedNs(const QString &path, qint64 ns)
{
#ifdef Q_OS_UNIX
    // The first entry is the access time, left alone by UTIME_OMIT; the second is the modification
    // time split in two: 1500000000 ns becomes 1 s and 500000000 ns.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(ns / 1000000000), long(ns % 1000000000)}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
#else
    QFile file(path);
    // setFileTime works only on an open file, and ReadWrite opens it without emptying it. The time
    // is cut to whole milliseconds here.
    return file.open(QIODevice::ReadWrite)
        && file.setFileTime(QDateTime::fromMSecsSinceEpoch(ns / 1000000), QFileDevice::FileModificationTime);
#endif
}

// Compared word for word with what openingProblem returns, so a change of wording there has to be
// made here too.
const QString notFound = QStringLiteral("Resource not found.");
const QString notReadable = QStringLiteral("Could not open resource for reading.");

} // namespace

class TestMelodyFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Only a regular file reaches the decoder, which then judges what it holds.
    void openingProblem_data()
    {
        // The keyword must match a branch in openingProblem exactly: a misspelt one leaves the
        // path empty and tests the "no name at all" case instead.
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message");

        QTest::newRow("a melody file") << QStringLiteral("melody") << QString();
        QTest::newRow("an empty file: the decoder's to judge") << QStringLiteral("empty") << QString();
        QTest::newRow("a Cyrillic name") << QStringLiteral("cyrillic") << QString();
        QTest::newRow("no melody file") << QStringLiteral("missing") << notFound;
        QTest::newRow("no name at all") << QStringLiteral("nothing") << notFound;
        QTest::newRow("a path through a file") << QStringLiteral("through a file") << notFound;
        QTest::newRow("a name too long for the system") << QStringLiteral("too long") << notFound;
        QTest::newRow("a folder") << QStringLiteral("folder") << notReadable;
#ifdef Q_OS_UNIX
        QTest::newRow("an unreadable file: the decoder's to judge") << QStringLiteral("unreadable") << QString();
        QTest::newRow("a link to a melody") << QStringLiteral("link") << QString();
        QTest::newRow("a link to a folder") << QStringLiteral("link to folder") << notReadable;
        QTest::newRow("a link to nothing") << QStringLiteral("dangling link") << notFound;
        // The decoder would wait on it for ever.
        QTest::newRow("a pipe") << QStringLiteral("pipe") << notReadable;
#endif
    }

    void openingProblem()
    {
        QFETCH(QString, what);
        QFETCH(QString, message);
        TestFolder folder;
        QVERIFY(folder.isValid());
        folder.write(QStringLiteral("a.mp3"), QByteArray(4096, 'x'));
        QVERIFY(folder.dir().mkdir(QStringLiteral("folder.mp3")));
        const QString melody = folder.filePath(QStringLiteral("a.mp3"));

        // Stays empty for the "nothing" row, which has no branch below.
        QString path;
        if (what == QLatin1String("melody")) {
            path = melody;
        } else if (what == QLatin1String("empty")) {
            folder.write(QStringLiteral("empty.mp3"), {});
            path = folder.filePath(QStringLiteral("empty.mp3"));
        } else if (what == QLatin1String("cyrillic")) {
            path = folder.filePath(QStringLiteral("Будильник.mp3"));
            QVERIFY(QFile::copy(melody, path));
        } else if (what == QLatin1String("missing")) {
            path = folder.filePath(QStringLiteral("missing.mp3"));
        } else if (what == QLatin1String("through a file")) {
            // Gives a.mp3/b.mp3, where a.mp3 is a regular file, so the lookup fails on the way and
            // not at the last name.
            path = melody + QStringLiteral("/b.mp3");
        } else if (what == QLatin1String("too long")) {
            // 300 letters and the extension make a name of 304 characters, past the 255 that
            // common file systems allow.
            path = folder.filePath(QString(300, QLatin1Char('a')) + QStringLiteral(".mp3"));
        } else if (what == QLatin1String("folder")) {
            path = folder.filePath(QStringLiteral("folder.mp3"));
#ifdef Q_OS_UNIX
        } else if (what == QLatin1String("unreadable")) {
            path = melody;
            // Takes away every permission, yet the row expects no message: a refused read is not
            // reported at this stage.
            QVERIFY(QFile::setPermissions(path, {}));
        } else if (what == QLatin1String("link")) {
            path = folder.filePath(QStringLiteral("link.mp3"));
            QVERIFY(QFile::link(melody, path));
        } else if (what == QLatin1String("link to folder")) {
            path = folder.filePath(QStringLiteral("link.mp3"));
            QVERIFY(QFile::link(folder.filePath(QStringLiteral("folder.mp3")), path));
        } else if (what == QLatin1String("dangling link")) {
            path = folder.filePath(QStringLiteral("link.mp3"));
            // A symbolic link can be made to a target that doesn't exist, and gone.mp3 is never
            // created.
            QVERIFY(QFile::link(folder.filePath(QStringLiteral("gone.mp3")), path));
        } else if (what == QLatin1String("pipe")) {
            path = folder.filePath(QStringLiteral("pipe.mp3"));
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
#endif
        }
        // An empty message stands for no problem; QString compares null and empty as equal, so
        // either passes.
        QCOMPARE(MelodyFile::openingProblem(path), message);
    }

    // The file at the second is told from the one prepared by what the system says of it,
    // without reading it.
    void stampOf_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("changed");

        QTest::newRow("untouched") << QStringLiteral("none") << false;
        QTest::newRow("read through") << QStringLiteral("read") << false;
        QTest::newRow("moved away and back: the same file") << QStringLiteral("away and back") << false;
        QTest::newRow("grown by a byte") << QStringLiteral("grown") << true;
        QTest::newRow("rewritten, the same length, a new time") << QStringLiteral("rewritten") << true;
        QTest::newRow("deleted") << QStringLiteral("deleted") << true;
        QTest::newRow("replaced by another file") << QStringLiteral("replaced") << true;
#ifdef Q_OS_UNIX
        // Windows tells files apart by their length and time only.
        QTest::newRow("replaced by a copy of the same length and time") << QStringLiteral("copy") << true;
#endif
    }

    void stampOf()
    {
        QFETCH(QString, change);
        QFETCH(bool, changed);
        TestFolder folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("a.mp3"));
        folder.write(QStringLiteral("a.mp3"), QByteArray(4096, 'x'));

        const MelodyFile::Stamp before = MelodyFile::stampOf(path);
        QVERIFY(before.size == 4096);
        // The later rows set times relative to this one, so it has to be a real time.
        QVERIFY(before.modifiedNs > 0);

        QFile file(path);
        if (change == QLatin1String("read")) {
            // Reading may move the access time, which must not count as a change.
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll().size(), 4096);
            file.close();
        } else if (change == QLatin1String("away and back")) {
            // A rename keeps the file's contents and modification time but can update its inode
            // change time, so a stamp that included the latter would fail this row.
            QVERIFY(QFile::rename(path, path + QStringLiteral(".away")));
            QVERIFY(QFile::rename(path + QStringLiteral(".away"), path));
        } else if (change == QLatin1String("grown")) {
            QVERIFY(file.open(QIODevice::Append));
            QCOMPARE(file.write("x"), 1);
            // Closing flushes the buffered byte. Done after the time is put back, that write would
            // move it again; in this order only the size differs, 4097 against 4096.
            file.close();
            // Within one tick of the file system's clock the time alone would not tell.
            QVERIFY(setModifiedNs(path, before.modifiedNs));
        } else if (change == QLatin1String("rewritten")) {
            // Overwrites in place: ReadWrite doesn't truncate, so the length stays 4096 and the
            // file keeps its identity.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write(QByteArray(4096, 'y')), 4096);
            file.close();
            // Two seconds on, so the difference survives a file system that keeps coarse times.
            QVERIFY(setModifiedNs(path, before.modifiedNs + 2000000000));
        } else if (change == QLatin1String("deleted")) {
            QVERIFY(QFile::remove(path));
        } else if (change == QLatin1String("replaced")) {
            QVERIFY(QFile::remove(path));
            // 100 bytes against 4096, so the size alone tells them apart even if both writes fall
            // in the same clock tick.
            folder.write(QStringLiteral("a.mp3"), QByteArray(100, 'z'));
        } else if (change == QLatin1String("copy")) {
            // The copy is made while the original still exists, so the two can't have the same
            // inode number; after a removal the system could hand the old number out again.
            QVERIFY(QFile::copy(path, path + QStringLiteral(".copy")));
            QVERIFY(setModifiedNs(path + QStringLiteral(".copy"), before.modifiedNs));
            QVERIFY(QFile::remove(path));
            // QFile::rename won't overwrite an existing file, hence the removal first. The copy's
            // time, set before, survives the move.
            QVERIFY(QFile::rename(path + QStringLiteral(".copy"), path));
        }

        const MelodyFile::Stamp after = MelodyFile::stampOf(path);
        QCOMPARE(after != before, changed);
        // A missing file gives the default stamp, so a caller can recognise it without a separate
        // error.
        if (change == QLatin1String("deleted"))
            QVERIFY(after == MelodyFile::Stamp());
    }
};

// Runs under QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestMelodyFile)
#include "tst_melodyfile.moc"
