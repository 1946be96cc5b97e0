#include "app/main_tab.h"
#include "app/tab_about.h"
#include "app/tab_dialog.h"
#include "common/boards.h"
#include "devlink/devlink.h"
#include "jobs/famicom_thread.h"
#include "jobs/job_request.h"
#include "tests/support/ui_helpers.h"
#include "tests/support/fake_backend.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The device does not answer the job's first command until the test lets it
// (go); talking says the command has come. on_command is set once, before the
// job runs, and the hand-over goes through an atomic: the semaphores' own is
// invisible to ThreadSanitizer, as Qt is not built with it.
struct FirstCommandHeld {
    QSemaphore talking, go;
    std::atomic<bool> holding{true};

    explicit FirstCommandHeld(FakeBackend &fake)
    {
        fake.on_command = [this](FakeBackend &, const std::vector<uint8_t> &) {
            if (holding.exchange(false)) {
                talking.release();
                go.acquire();
            }
        };
    }
};

// A dump of the first bank of a LoROM cartridge into `file`.
JobOrder held_dump(const QString &file)
{
    JobOrder order;
    order.board = find_board(board_lorom);
    order.script_path = SFC_MAPPER_DIR "/sfc_lorom.nut";
    order.file_name = file;
    order.rom_size = 0x8000;
    return order;
}

} // namespace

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

// Escape does not close the window, idle or during a job: closing stays deliberate.
TEST(TabDialog, EscapeDoesNotCloseTheWindow)
{
    device_state = {};
    FakeBackend fake;
    fake.add_device('E');
    TabDialog dialog;
    dialog.setWindowFlags(Qt::Window);
    dialog.show();
    FamicomThread *job = static_cast<MainTab *>(dialog.tabWidget->widget(0))->famicomThread;
    const auto escape = [&dialog] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &key);
        QCoreApplication::processEvents();
    };
    escape();
    EXPECT_TRUE(dialog.isVisible());

    FirstCommandHeld held(fake);
    QTemporaryDir dir;
    ASSERT_TRUE(start_job(*job, held_dump(dir.filePath("held.sfc")), [](const QString &) {}));
    held.talking.acquire();
    escape();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(job->cancel_requested) << "the job goes on";
    held.go.release();
    job->wait();
}

// A close during a job that hangs in a read: the job is asked to stop, the
// window stays responsive and says so, and closes once the job has stopped.
TEST(TabDialog, ClosingDuringAStalledReadKeepsTheWindowResponsive)
{
    device_state = {};
    FakeBackend fake;
    fake.add_device('E');
    TabDialog dialog;
    dialog.show();
    MainTab *main = static_cast<MainTab *>(dialog.tabWidget->widget(0));
    FamicomThread *job = main->famicomThread;

    FirstCommandHeld held(fake);
    QTemporaryDir dir;
    ASSERT_TRUE(start_job(*job, held_dump(dir.filePath("held.sfc")), [](const QString &) {}));
    held.talking.acquire();

    dialog.reject();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(job->cancel_requested);
    EXPECT_TRUE(console_lines(main->console).texts.contains(
        "The job is being stopped: the window closes when it has stopped."));
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(5);
    ASSERT_TRUE(wait_for([&] { return ticks >= 5; }, 5000)) << "the window still handles its events";
    EXPECT_TRUE(dialog.isVisible());

    held.go.release();
    ASSERT_TRUE(wait_for([&] { return !dialog.isVisible(); }));
    EXPECT_TRUE(job->isFinished());
}

// The About tab gives no address the project does not have: where it lives, as text.
TEST(TabAbout, GroupBoxWithItsLabelsAndNoInventedAddress)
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
        {about.homeLabel, "Home: the project's git repository", false},
        {about.descriptionLabel,
         "This program and device, called set, enables to:\n"
         "- make game backups from owned cartridges and play them on PC,\n"
         "- transfer game saves between cartridge and PC,\n"
         "- test written by yourself games directly on console \n"
         "  (rewritable cartridge required).\n",
         false},
    };
    ASSERT_EQ(about.groupLayout->count(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(about.groupLayout->itemAt(i)->widget(), labels[i].label);
        EXPECT_EQ(labels[i].label->parentWidget(), about.groupBox);
        EXPECT_TRUE(labels[i].label->text().startsWith(labels[i].starts)) << qPrintable(labels[i].label->text());
        EXPECT_EQ(labels[i].label->openExternalLinks(), labels[i].link);
    }
    EXPECT_EQ(about.nameLabel->text(), labels[1].starts);
    EXPECT_EQ(about.descriptionLabel->text(), labels[4].starts);
    for (const QLabel *label : about.findChildren<QLabel *>())
        for (const char *address : {"http", "www.", "mailto:", "@", "example.", "<a "})
            EXPECT_FALSE(label->text().contains(address)) << qPrintable(label->text());
    EXPECT_TRUE(about.creditsLabel->text().contains("\n\n* Qt " QT_VERSION_STR));
    EXPECT_EQ(about.noticeLabel->text().count('\n'), 1) << "two lines";
}
