// The data folder's one-time move from where earlier versions kept it.
#include "jobs/data_folder.h"
#include "tests/support/qt_print.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void put(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray held(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// Every file under `folder`, as "relative/path=contents".
QStringList tree(const QString &folder)
{
    QStringList files;
    for (const char *sub : {"saves", "dat"})
        for (const QString &name : QDir(folder + "/" + sub).entryList(QDir::Files, QDir::Name))
            files << QString(sub) + "/" + name + "=" + held(folder + "/" + sub + "/" + name);
    return files;
}

} // namespace

TEST(DataFolder, TheOldFolderMovesOnceAndNothingIsLost)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QCoreApplication::setOrganizationName("Dummy Project");
    QCoreApplication::setApplicationName("Dummy name");
    const QString old = home.path() + "/Dummy Project/Dummy name", now = home.path() + "/sfc-driver";
    ASSERT_EQ(data_folder(), now);

    const struct {
        const char *what;
        QStringList old_files, new_files; // "sub/name=contents"
        QStringList after;                // in the new folder
        bool said;
    } cases[] = {
        {"neither", {}, {}, {}, false},
        {"only the new one", {}, {"dat/a.dat=A"}, {"dat/a.dat=A"}, false},
        {"only the old one", {"saves/x.srm=X", "dat/a.dat=A"}, {}, {"saves/x.srm=X", "dat/a.dat=A"}, true},
        {"both",
         {"saves/x.srm=X", "saves/same.srm=S", "saves/clash.srm=old", "dat/b.dat=B"},
         {"saves/same.srm=S", "saves/clash.srm=new"},
         {"saves/clash (2).srm=old", "saves/clash.srm=new", "saves/same.srm=S", "saves/x.srm=X", "dat/b.dat=B"},
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(old).removeRecursively();
        QDir(now).removeRecursively();
        for (const QString &f : c.old_files)
            put(old + "/" + f.section('=', 0, 0), f.section('=', 1).toUtf8());
        for (const QString &f : c.new_files)
            put(now + "/" + f.section('=', 0, 0), f.section('=', 1).toUtf8());

        const QString line = move_old_data();
        EXPECT_EQ(!line.isEmpty(), c.said) << qPrintable(line);
        if (c.said) {
            EXPECT_TRUE(line.startsWith("Moved ")) << qPrintable(line);
            EXPECT_TRUE(line.contains(now)) << qPrintable(line);
        }
        EXPECT_EQ(tree(now), c.after);
        EXPECT_FALSE(QFileInfo::exists(old)) << "the old folder is gone once empty";
        EXPECT_EQ(move_old_data(), QString()) << "once";
    }
}

namespace {

// The data folders of a test of its own: XDG_DATA_HOME, HOME and the settings
// (where what was said is remembered) in a fresh folder.
struct Home {
    QTemporaryDir dir;
    QString old, now;

    Home()
    {
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_DATA_HOME", dir.path().toUtf8());
        // Qt takes the settings' folder from XDG_CONFIG_HOME once a process: it is set here.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path() + "/config");
        QCoreApplication::setOrganizationName("Dummy Project");
        QCoreApplication::setApplicationName("Dummy name");
        old = dir.path() + "/Dummy Project/Dummy name";
        now = dir.path() + "/sfc-driver";
    }
};

bool link(const QString &target, const QString &name)
{
    return QDir().mkpath(QFileInfo(name).absolutePath()) && QFile::link(target, name);
}

} // namespace

// One folder reached by two names (a link either way), or one file under both
// names: nothing is removed, and there is nothing to say.
TEST(DataFolder, OneFolderReachedByTwoNamesLosesNothing)
{
    const struct {
        const char *what;
        std::function<bool(const Home &)> make; // the saves x.srm=X, y.srm=Y, as the user has them
        QString saves;                          // where they are: "old" or "now"
    } cases[] = {
        {"the old saves/ a link to the new one",
         [](const Home &h) { return link(h.now + "/saves", h.old + "/saves"); }, "now"},
        {"the new saves/ a link to the old one",
         [](const Home &h) { return link(h.old + "/saves", h.now + "/saves"); }, "old"},
        {"the old folder a link to the new one", [](const Home &h) { return link(h.now, h.old); }, "now"},
        {"the old saves/ a relative link to the new one",
         [](const Home &h) { return link("../../sfc-driver/saves", h.old + "/saves"); }, "now"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Home home;
        const QString saves = (QString(c.saves) == "now" ? home.now : home.old) + "/saves";
        put(saves + "/x.srm", "X");
        put(saves + "/y.srm", "Y");
        ASSERT_TRUE(c.make(home));

        EXPECT_EQ(move_old_data(), QString());
        EXPECT_EQ(QDir(saves).entryList(QDir::Files, QDir::Name), QStringList({"x.srm", "y.srm"}));
        EXPECT_EQ(held(saves + "/x.srm"), "X");
        EXPECT_EQ(held(saves + "/y.srm"), "Y");
    }

    // A save in both folders that is one file (a hard link): kept under both names.
    Home home;
    put(home.now + "/saves/x.srm", "X");
    ASSERT_TRUE(QDir().mkpath(home.old + "/saves"));
    ASSERT_EQ(::link(QFile::encodeName(home.now + "/saves/x.srm").constData(),
                     QFile::encodeName(home.old + "/saves/x.srm").constData()),
              0);
    EXPECT_EQ(move_old_data(), QString());
    EXPECT_EQ(held(home.now + "/saves/x.srm"), "X");
    EXPECT_EQ(held(home.old + "/saves/x.srm"), "X");
}

// Links in the old folder: one to a file moves as that file, whether its
// file moves too or lies elsewhere; one to nothing or to a folder stays, and
// that is said once, with why.
TEST(DataFolder, LinksAreNeverBroken)
{
    Home home;
    put(home.old + "/saves/x.srm", "X");
    put(home.dir.path() + "/elsewhere/e.srm", "E");
    ASSERT_TRUE(link("x.srm", home.old + "/saves/latest.srm"));
    ASSERT_TRUE(link("../../../elsewhere/e.srm", home.old + "/saves/far.srm"));
    ASSERT_TRUE(link("nowhere.srm", home.old + "/saves/gone.srm"));
    ASSERT_TRUE(link(home.dir.path() + "/elsewhere", home.old + "/saves/folder"));

    const QString line = move_old_data();
    EXPECT_EQ(line, "Moved saves/ from " + home.old + " to " + home.now +
                        ", where the program now keeps its data; what could not be moved is still in " + home.old +
                        " (" + home.old + "/saves/folder is a link to a folder, which stays where it is).");
    EXPECT_EQ(tree(home.now), QStringList({"saves/far.srm=E", "saves/latest.srm=X", "saves/x.srm=X"}));
    EXPECT_FALSE(QFileInfo(home.now + "/saves/latest.srm").isSymLink());
    EXPECT_EQ(held(home.dir.path() + "/elsewhere/e.srm"), "E") << "what a link pointed to stays where it was";
    EXPECT_TRUE(QFileInfo(home.old + "/saves/gone.srm").isSymLink());
    EXPECT_EQ(move_old_data(), QString()) << "said once";
}

// Where nothing can be moved, that is said once, and why; across file systems
// the files are copied, then removed.
TEST(DataFolder, WhatCannotMoveIsSaidOnceAndWhy)
{
    {
        Home home;
        put(home.old + "/saves/x.srm", "X");
        put(home.now, "a file where the folder would be");
        const QString line = move_old_data();
        EXPECT_EQ(line, "Nothing of saves/ could be moved from " + home.old + " to " + home.now +
                            ", where the program now keeps its data (" + home.now +
                            " is not a folder): it is still in " + home.old + ".");
        EXPECT_EQ(held(home.old + "/saves/x.srm"), "X");
        EXPECT_EQ(move_old_data(), QString()) << "said once";
    }

    // The old folder on another file system (a tmpfs), reached through a link.
    struct stat shm, here;
    QTemporaryDir other(QStringLiteral("/dev/shm/sfc-driver-test-XXXXXX"));
    Home home;
    if (!other.isValid() || stat("/dev/shm", &shm) != 0 ||
        stat(QFile::encodeName(home.dir.path()).constData(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no other file system at /dev/shm";
    put(other.path() + "/Dummy name/saves/x.srm", "X");
    put(other.path() + "/Dummy name/dat/a.dat", "A");
    ASSERT_TRUE(link(other.path(), home.dir.path() + "/Dummy Project"));
    EXPECT_EQ(move_old_data(), "Moved saves/ and dat/ from " + home.old + " to " + home.now +
                                   ", where the program now keeps its data.");
    EXPECT_EQ(tree(home.now), QStringList({"saves/x.srm=X", "dat/a.dat=A"}));
    EXPECT_FALSE(QFileInfo::exists(other.path() + "/Dummy name/saves/x.srm"));
}

// A relative XDG_DATA_HOME is no place at all: the data stays under the home folder.
TEST(DataFolder, ARelativeXdgDataHomeIsIgnored)
{
    Home home;
    qputenv("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(data_folder(), home.dir.path() + "/.local/share/sfc-driver");
    put(home.dir.path() + "/.local/share/Dummy Project/Dummy name/saves/x.srm", "X");
    EXPECT_FALSE(move_old_data().isEmpty());
    EXPECT_EQ(held(home.dir.path() + "/.local/share/sfc-driver/saves/x.srm"), "X");
    EXPECT_FALSE(QFileInfo::exists("relative"));
}
