// The job log: each job's header line with its fields, its lines stamped
// with the time, nothing outside a job, and a log that cannot be written
// said once.
#include "jobs/job_log.h"

#include "vocabulary/vocabulary.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The log's lines with their stamps ("2026-01-02 03:04:05 ") taken off; a
// line without one is kept whole, so that it shows.
QStringList unstamped(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {"(no log)"};
    const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ");
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    EXPECT_EQ(lines.takeLast(), "") << "every line ends with a line break";
    for (QString &line : lines)
        if (stamp.match(line).hasMatch())
            line.remove(0, 20);
        else
            line.prepend("(unstamped) ");
    return lines;
}

struct JobLog : ::testing::Test {
    QTemporaryDir dir;
    QString log = dir.filePath("job.log");

    void SetUp() override
    {
        QString why;
        ASSERT_TRUE(set_job_log(log, &why)) << qPrintable(why);
        ASSERT_EQ(job_log_file(), log);
    }
    void TearDown() override
    {
        end_logged_job();
        qunsetenv("XDG_DATA_HOME");
    }
};

} // namespace

// The header line comes before a job's first line, with the program, what
// it was asked, the device and the cartridge (named once known, or said to
// be not known yet); the job's lines follow, each stamped, a line of several
// lines made several; the separator ends the job and is not written, and
// lines outside a job are not written.
TEST_F(JobLog, HeaderLinesAndTheJobsOwnLines)
{
    EXPECT_EQ(log_line("the window's greeting"), "");
    begin_logged_job("sfc-cli 3.0.0", "dump game.sfc", "D: SFC-DEVSIM", "");
    name_logged_cartridge("SUPER GAME");
    EXPECT_EQ(log_line("Start dump rom..."), "");
    EXPECT_EQ(log_line("two\r\nlines\n"), "");
    EXPECT_EQ(log_line(console_rule), "");
    EXPECT_EQ(log_line("after the separator"), "");

    begin_logged_job("sfc-driver 3.0.0", "Info", "", "");
    EXPECT_EQ(log_line("--Device information--"), "");
    end_logged_job(); // refused before it started: no separator
    EXPECT_EQ(log_line("after the end"), "");

    EXPECT_EQ(unstamped(log), (QStringList{
                                  "==== sfc-cli 3.0.0: dump game.sfc | device: D: SFC-DEVSIM | cartridge: SUPER GAME",
                                  "Start dump rom...",
                                  "two",
                                  "lines",
                                  "==== sfc-driver 3.0.0: Info | device: not known yet | cartridge: not known yet",
                                  "--Device information--",
                              }));
}

// A job with no line writes no header; the header goes with the first line.
TEST_F(JobLog, AJobWithoutLinesLeavesNothing)
{
    begin_logged_job("sfc-cli 3.0.0", "info", "D: SFC-DEVSIM", "");
    EXPECT_EQ(log_line(console_rule), "");
    EXPECT_EQ(QFile(log).size(), 0) << "nothing written";
}

// What is no regular file is refused as the log, with the reason, and the
// log stays where it was.
TEST_F(JobLog, ALogThatIsNoRegularFileIsRefused)
{
    const QString fifo = dir.filePath("fifo.log");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString file;
        const char *why;
    } cases[] = {
        {fifo, "it is not a regular file"},
        {dir.path(), "it is not a regular file"},
        {dir.filePath("no folder/job.log"), "No such file or directory"},
    };
    for (const auto &c : cases) {
        QString why;
        EXPECT_FALSE(set_job_log(c.file, &why)) << qPrintable(c.file);
        EXPECT_EQ(why, c.why) << qPrintable(c.file);
        EXPECT_EQ(job_log_file(), log);
    }
}

// The day's file in the data folder, where its folder cannot be made: the
// first line lost says so, with the file and why, and the next ones nothing.
TEST_F(JobLog, ALogThatCannotBeWrittenIsSaidOnce)
{
    QFile blocker(dir.filePath("data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the data folder's parent would be
    blocker.close();
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    QString why;
    ASSERT_TRUE(set_job_log("", &why));
    const QString day = dir.filePath("data/sfc-driver/logs/") + QDate::currentDate().toString("yyyy-MM-dd") + ".log";
    EXPECT_EQ(job_log_file(), day);

    begin_logged_job("sfc-cli 3.0.0", "dump game.sfc", "D: SFC-DEVSIM", "SUPER GAME");
    EXPECT_EQ(log_line("Start dump rom..."),
              "The job log " + day +
                  " cannot be written (its folder cannot be made): its lines are lost from here on; the job goes on.");
    EXPECT_EQ(log_line("Dump rom finish."), "");
    EXPECT_EQ(log_line(console_rule), "");
    begin_logged_job("sfc-cli 3.0.0", "dump other.sfc", "D: SFC-DEVSIM", "SUPER GAME");
    EXPECT_EQ(log_line("Start dump rom..."), "") << "said once for the file";
}
