// The data folder's one-time move from where earlier versions kept it.
#include "jobs/data_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
