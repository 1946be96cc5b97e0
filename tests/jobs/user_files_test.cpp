// The user's own files around a job: a free name beside taken ones, two
// names of one file, a file opened for reading that never waits, and the
// targets a job refuses to end in.
#include "jobs/user_files.h"

#include "tests/support/files.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <limits>

// The name itself while it is free, then " (2)", " (3)" before the suffix;
// a folder of that name takes it as a file does.
TEST(UserFiles, UnusedNameCountsPastTakenOnes)
{
    QTemporaryDir dir;
    const QString stem = dir.filePath("GAME 2026-01-02 030405");
    const struct {
        const char *taken_now; // made before the name is asked for; nullptr for nothing
        bool folder;
        const char *free;
    } steps[] = {
        {nullptr, false, "GAME 2026-01-02 030405.srm"},
        {"GAME 2026-01-02 030405.srm", false, "GAME 2026-01-02 030405 (2).srm"},
        {"GAME 2026-01-02 030405 (2).srm", true, "GAME 2026-01-02 030405 (3).srm"},
        {"GAME 2026-01-02 030405 (3).srm", false, "GAME 2026-01-02 030405 (4).srm"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.free);
        if (s.taken_now && s.folder)
            ASSERT_TRUE(QDir().mkdir(dir.filePath(s.taken_now)));
        else if (s.taken_now)
            write_file(dir.filePath(s.taken_now), "taken");
        EXPECT_EQ(unused_name(stem, ".srm"), dir.filePath(s.free));
    }
    // Another suffix is another name.
    EXPECT_EQ(unused_name(stem, ".sfc"), stem + ".sfc");
}

// One file by two names: the same path spelled otherwise, a symbolic link,
// a hard link. Two files, or a name with no file, are never one.
TEST(UserFiles, SameFileThroughLinks)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("game.sfc"), other = dir.filePath("other.sfc");
    write_file(file, "the dump");
    write_file(other, "the dump");
    ASSERT_TRUE(QFile::link(file, dir.filePath("link.sfc")));
    ASSERT_EQ(link(QFile::encodeName(file).constData(), QFile::encodeName(dir.filePath("hard.sfc")).constData()), 0);
    ASSERT_TRUE(QDir().mkdir(dir.filePath("sub")));
    const struct {
        QString a, b;
        bool same;
    } cases[] = {
        {file, file, true},
        {file, dir.path() + "/sub/../game.sfc", true},
        {file, dir.filePath("link.sfc"), true},
        {dir.filePath("link.sfc"), file, true},
        {file, dir.filePath("hard.sfc"), true},
        {file, other, false},
        {file, dir.filePath("missing.sfc"), false},
        {dir.filePath("missing.sfc"), dir.filePath("gone.sfc"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(same_file(c.a, c.b), c.same) << qPrintable(c.a + " and " + c.b);
}

// Only an existing regular file is opened, and a FIFO without a writer is
// refused at once rather than waited on; the reason says why.
TEST(UserFiles, OpenRegularFileRefusesWhatIsNoPlainFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("game.srm"), fifo = dir.filePath("fifo.srm"), folder = dir.filePath("folder.srm");
    write_file(file, "a save");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(QFile::link(fifo, dir.filePath("to-fifo.srm")));
    const struct {
        QString name;
        const char *why; // "" when it opens
    } cases[] = {
        {file, ""},
        {fifo, "%1 is not a regular file."},
        {dir.filePath("to-fifo.srm"), "%1 is not a regular file."},
        {folder, "%1 is not a regular file."},
        {dir.filePath("missing.srm"), "No such file or directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.name));
        QFile f(c.name);
        QString why;
        const bool opened = open_regular_file(f, &why);
        EXPECT_EQ(opened, *c.why == '\0');
        if (opened) {
            EXPECT_EQ(f.readAll(), QByteArray("a save"));
        } else {
            EXPECT_EQ(why, QString(c.why).replace("%1", c.name));
        }
    }
}

// A job ends only in a regular file, a new one or one there: no name, a
// folder, a FIFO (or a link to either) are refused, and so is a folder with
// less room than the file needs. Standard output is no file to refuse.
TEST(UserFiles, TargetRefusal)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("game.sfc"), fifo = dir.filePath("fifo.sfc"), folder = dir.filePath("folder");
    write_file(file, "the user's own dump");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(QFile::link(folder, dir.filePath("to-folder")));
    const char not_regular[] = "%1 is not a regular file: nothing was read or written.";
    const struct {
        QString name;
        const char *refusal; // "" when it may
    } cases[] = {
        {file, ""},
        {dir.filePath("new.sfc"), ""},
        {"-", ""},
        {"", "No file name was given: nothing was read."},
        {folder, not_regular},
        {dir.filePath("to-folder"), not_regular},
        {fifo, not_regular},
    };
    for (const auto &c : cases)
        EXPECT_EQ(target_refusal(c.name, 0x20000), QString(c.refusal).replace("%1", c.name)) << qPrintable(c.name);

    EXPECT_TRUE(is_standard_output("-"));
    EXPECT_FALSE(is_standard_output(file));

    // No volume has this much room.
    const qint64 most = std::numeric_limits<qint64>::max();
    const QRegularExpression no_room(
        "^" + QRegularExpression::escape(dir.path()) +
        QString(" has \\d+ bytes free and the file needs %1: nothing was read\\.$").arg(most));
    const QString refusal = target_refusal(dir.filePath("new.sfc"), most);
    EXPECT_TRUE(no_room.match(refusal).hasMatch()) << qPrintable(refusal);
}
