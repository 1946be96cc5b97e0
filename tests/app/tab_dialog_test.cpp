#include "app/main_tab.h"
#include "app/tab_about.h"
#include "app/tab_dialog.h"
#include "common/boards.h"
#include "devlink/devlink.h"
#include "jobs/famicom_thread.h"
#include "tests/devlink/fake_backend.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

TEST(TabDialog, TabsAndTitle)
{
    TabDialog dialog;
    const char *tabs[][2] = {{"SFC/SNES", "MainTab"}, {"Update", "FirmwareUpdateTab"}, {"About", "TabAbout"}};
    ASSERT_EQ(dialog.tabWidget->count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dialog.tabWidget->tabText(i), tabs[i][0]);
        EXPECT_STREQ(dialog.tabWidget->widget(i)->metaObject()->className(), tabs[i][1]);
    }

    // The build date in the compiler's form, e.g. "Aug 22 2020" or "Aug  2 2020".
    const QRegularExpression title("^SFC/SNES Driver 3\\.0 build - [A-Z][a-z]{2} [ 123]\\d \\d{4}$");
    EXPECT_TRUE(title.match(dialog.windowTitle()).hasMatch()) << qPrintable(dialog.windowTitle());
}

TEST(TabDialog, EscapeClosesTheWindowAndEndsTheEventLoop)
{
    TabDialog dialog;
    dialog.setWindowFlags(Qt::Window);
    dialog.show();
    QTimer::singleShot(0, &dialog, [&dialog] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &escape);
    });
    // Only a safety net against a hang; the loop normally ends at once.
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    stuck.start(30000);

    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(TabDialog, ClosingCancelsARunningJobAndWaitsForIt)
{
    device_state = {};
    FakeBackend fake;
    fake.add_device('E');
    TabDialog dialog;
    FamicomThread *job = static_cast<MainTab *>(dialog.tabWidget->widget(0))->famicomThread;

    // The device holds the job's first command until the job is asked to
    // stop, so the job is surely running when the window closes.
    QSemaphore talking;
    fake.on_command = [&](FakeBackend &, const std::vector<uint8_t> &) {
        talking.release();
        while (!job->cancel_requested)
            QThread::yieldCurrentThread();
    };
    job->mmc_type = board_lorom;
    job->start();
    talking.acquire();

    dialog.reject();
    EXPECT_TRUE(job->isFinished());
    EXPECT_FALSE(dialog.isVisible());
}

TEST(TabAbout, GroupBoxWithSevenLabels)
{
    TabAbout about;
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_EQ(about.groupBox->title(), "Norvik Cartridge Driver/Dumper");
    EXPECT_EQ(about.layout(), about.mainLayout);
    ASSERT_EQ(about.mainLayout->count(), 1);
    EXPECT_EQ(about.mainLayout->itemAt(0)->widget(), about.groupBox);

    const struct {
        QLabel *label;
        const char *starts;
        bool link;
    } labels[] = {
        {about.creditsLabel, "* Squirrel 3.1 stable", false},
        {about.nameLabel, "SFC/SNES Cartridge Dumper", false},
        {about.noticeLabel, "", false},
        {about.webLabel, "Web site: <a href=\"", true},
        {about.forumLabel, "Support BBS : <a href=\"", true},
        {about.mailLabel, "Email: <a href=\"mailto:", true},
        {about.descriptionLabel,
         "This program and device, called set, enables to:\n"
         "- make game backups from owned cartridges and play them on PC,\n"
         "- transfer game saves between cartridge and PC,\n"
         "- test written by yourself games directly on console \n"
         "  (rewritable cartridge required).\n",
         false},
    };
    ASSERT_EQ(about.groupLayout->count(), 7);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(about.groupLayout->itemAt(i)->widget(), labels[i].label);
        EXPECT_EQ(labels[i].label->parentWidget(), about.groupBox);
        EXPECT_TRUE(labels[i].label->text().startsWith(labels[i].starts)) << qPrintable(labels[i].label->text());
        EXPECT_EQ(labels[i].label->openExternalLinks(), labels[i].link);
    }
    EXPECT_EQ(about.nameLabel->text(), labels[1].starts);
    EXPECT_EQ(about.descriptionLabel->text(), labels[6].starts);
    EXPECT_TRUE(about.creditsLabel->text().contains("\n\n* Qt " QT_VERSION_STR));
    EXPECT_EQ(about.noticeLabel->text().count('\n'), 1) << "two lines";
}
