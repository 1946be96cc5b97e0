/*
 * Runs the firmware update tab alone and inside the full window, checking what its console, button
 * and progress bar show, and that an update and a cartridge job lock each other out. The tests
 * press the real buttons, then wait on the console's rule lines or the buttons' state, since the
 * work runs on a worker thread while the test's thread keeps handling events. device_state is
 * shared by the whole process, so each test that reaches a device clears it first.
 */
#include "app/firmware_update_tab.h"
#include "app/main_tab.h"
#include "app/tab_dialog.h"
#include "common/boards.h"
#include "devlink/devlink.h"
#include "devsim/devsim.h"
#include "jobs/famicom_thread.h"
#include "jobs/job_request.h"
#include "jobs/update_thread.h"
#include "tests/support/qt_print.h"
#include "tests/support/fake_backend.h"
#include "tests/support/ui_helpers.h"

#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QTabWidget>

#include <gtest/gtest.h>

TEST(FirmwareUpdateTab, StartsIdleWithItsAdvice)
{
    FirmwareUpdateTab tab;
    EXPECT_EQ(console_lines(tab.console).texts,
              (QStringList{"First turn off anti-virus software.", "Next press \"Update Firmware\" to update firmware.",
                           "", ""}));
    EXPECT_EQ(tab.updateButton->text(), "Update Firmware");
    EXPECT_TRUE(tab.updateButton->isEnabled());
    // A range of 0 to 1 at value 0 draws an empty bar; a maximum of 0 would make Qt show its busy
    // animation instead.
    EXPECT_EQ(tab.progress->maximum(), 1);
    EXPECT_EQ(tab.progress->value(), 0);
    // Having no parent, the worker is not deleted along with the tab's child objects.
    EXPECT_EQ(tab.updateThread->parent(), nullptr);
}

TEST(FirmwareUpdateTab, UpdateFrom303ThenASecondPress)
{
    devsim::InProcessBackend backend;
    backend.add_device('D');
    device_state = {};
    FirmwareUpdateTab tab;
    // Counts the advice already printed, so that index 0 below is the first line the press adds.
    const int mark = console_line_count(tab.console);

    tab.updateButton->click();
    EXPECT_FALSE(tab.updateButton->isEnabled()) << "greyed out at once";
    EXPECT_EQ(console_lines(tab.console, mark).texts.first(), "Starting update firmware , pelase wait...");
    ASSERT_TRUE(wait_for([&] { return console_lines(tab.console, mark).rules == 1; }));
    const QStringList first = console_lines(tab.console, mark).texts;
    EXPECT_EQ(first[1], "Current version is: SFC_PCB02_FW303");
    EXPECT_TRUE(first.contains("Update firmware successful."));
    EXPECT_TRUE(first.contains(">Success!"));
    EXPECT_TRUE(tab.updateButton->isEnabled());
    EXPECT_EQ(tab.progress->maximum(), 1);

    // Pressed again the moment the result shows: a new run of the same worker.
    backend.advance_ms(10000); // the device is back from its restart
    // A fresh mark is needed: counted from the old one, the first run's rule would satisfy the
    // wait at once.
    const int again = console_line_count(tab.console);
    tab.updateButton->click();
    ASSERT_TRUE(wait_for([&] { return console_lines(tab.console, again).rules == 1; }));
    // The first run moved the device from FW303 to FW305, so this one finds nothing to write and
    // still ends in success.
    EXPECT_EQ(console_lines(tab.console, again).texts.mid(0, 4),
              (QStringList{"Starting update firmware , pelase wait...", "Current version is: SFC_PCB02_FW305",
                           "Firmware not need update.", ">Success!"}));
}

namespace {

// The backend is declared before the window, so it is there when the window is built and outlives
// it. The casts are unchecked and rely on the tab order: operations at 0, update at 1.
struct Window : ::testing::Test {
    devsim::InProcessBackend backend;
    TabDialog window;
    MainTab *main = static_cast<MainTab *>(window.tabWidget->widget(0));
    FirmwareUpdateTab *update = static_cast<FirmwareUpdateTab *>(window.tabWidget->widget(1));

    void SetUp() override { device_state = {}; }
};

} // namespace

// One feature at a time: while an update runs the job buttons are off. A
// close during it is refused with a line on the Update tab, shown, so that
// the update's result is seen; the window closes when asked after it.
TEST(TabDialogUpdate, AnUpdateLocksTheJobButtonsAndHoldsTheClose)
{
    FakeBackend fake;
    fake.add_device('E');
    device_state = {};
    TabDialog window;
    MainTab *main = static_cast<MainTab *>(window.tabWidget->widget(0));
    FirmwareUpdateTab *update = static_cast<FirmwareUpdateTab *>(window.tabWidget->widget(1));
    window.show();

    // The device holds the update's first command until the test lets it go.
    QSemaphore go;
    // Every command takes one permit and none is there yet, so the worker blocks at its first
    // command.
    fake.on_command = [&](FakeBackend &, const std::vector<uint8_t> &) { go.acquire(); };
    update->updateButton->click();
    ASSERT_TRUE(wait_for([&] { return !main->infoButton->isEnabled(); }));
    EXPECT_FALSE(main->dumpButton->isEnabled());
    EXPECT_FALSE(main->cancelButton->isEnabled()) << "nothing of the operations tab to cancel";

    // Leaves the Update tab first, so that finding it current after the refused close proves the
    // refusal brought it forward.
    window.tabWidget->setCurrentIndex(0);
    window.reject();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.tabWidget->currentWidget(), update);
    EXPECT_TRUE(console_lines(update->console).texts.contains(
        "The firmware update must finish first: close the window when it has ended."));
    // Enough permits for 100 commands; an update sending more would block again.
    go.release(100);
    // The thread can finish before the window has handled its end; the button coming back shows
    // that it has.
    ASSERT_TRUE(wait_for([&] { return update->updateThread->isFinished() && update->updateButton->isEnabled(); }));
    EXPECT_TRUE(console_lines(update->console).texts.contains(">Success!"));
    EXPECT_TRUE(window.isVisible()) << "the result stays on screen";
    window.reject();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(Window, AJobLocksTheUpdateButton)
{
    devsim::RomSpec recipe;
    recipe.rom_size = 0x100000;
    devsim::DeviceConfig config;
    config.rom = devsim::build_rom(recipe);
    // At this rate the 0x100000 bytes (1,048,576) take about half a second to read.
    config.faults.read_bytes_per_second = 2000000;
    backend.add_device('D', config);

    FamicomThread *job = main->famicomThread;
    QTemporaryDir dir;
    JobOrder order;
    order.board = find_board(board_lorom);
    order.script_path = SFC_MAPPER_DIR "/sfc_lorom.nut";
    order.file_name = dir.filePath("lock.sfc");
    order.rom_size = 0x100000;
    // Seen as it happens: a job that ends before the next look would
    // otherwise hide that the button was ever locked.
    struct Locked : QObject {
        bool seen = false;
        bool eventFilter(QObject *button, QEvent *event) override
        {
            // EnabledChange comes for both directions, after the state has changed, so only a
            // disabled button counts; once set, seen stays set.
            seen = seen || (event->type() == QEvent::EnabledChange && !static_cast<QWidget *>(button)->isEnabled());
            return false;
        }
    } locked;
    // Installed before the job starts, or the lock could come and go unseen.
    update->updateButton->installEventFilter(&locked);
    ASSERT_TRUE(start_job(*job, order, [](const QString &) {}));
    ASSERT_TRUE(wait_for([&] { return locked.seen; }));
    // Also keeps the temporary folder in place until the job writing into it has ended.
    ASSERT_TRUE(wait_for([&] { return job->isFinished() && update->updateButton->isEnabled(); }));
}
