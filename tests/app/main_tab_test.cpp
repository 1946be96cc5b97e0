#include "app/console.h"
#include "app/main_tab.h"
#include "cartridge/settings.h"
#include "jobs/famicom_thread.h"

#include <QComboBox>
#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include "devlink/devlink.h"
#include "devsim/devsim.h"
#include "tests/support/qt_print.h"
#include "tests/support/ui_helpers.h"

#include <QFile>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

#include <vector>

namespace {

Lines lines(const MainTab &tab, int from = 0)
{
    return console_lines(tab.console, from);
}

int line_count(const MainTab &tab)
{
    return console_line_count(tab.console);
}

std::vector<QPushButton *> job_buttons(const MainTab &tab)
{
    return {tab.infoButton, tab.dumpButton, tab.flashButton, tab.readRamButton, tab.writeRamButton};
}

void expect_idle(const MainTab &tab)
{
    for (QPushButton *b : job_buttons(tab))
        EXPECT_TRUE(b->isEnabled()) << qPrintable(b->text());
    EXPECT_FALSE(tab.cancelButton->isEnabled());
    EXPECT_EQ(tab.progress->minimum(), 0);
    EXPECT_EQ(tab.progress->maximum(), 1);
    EXPECT_EQ(tab.progress->value(), 0);
}

} // namespace

TEST(MainTab, ButtonsTextsTooltipsAndColumn)
{
    MainTab tab;
    const struct {
        QPushButton *button;
        const char *text;
        const char *tooltip;
    } column[] = {
        {tab.infoButton, "Info", "Show cartridge information!"},
        {tab.dumpButton, "Dump", "Dump ROM from cartridge!"},
        {tab.flashButton, "FLASH", "Flash ROM to a writeable cartridge!"},
        {tab.readRamButton, "Read RAM", "Read SRAM from cartridge!"},
        {tab.writeRamButton, "Write RAM", "Write SRAM to cartridge!"},
    };
    ASSERT_EQ(tab.buttonsLayout->count(), 5);
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(column[row].text);
        EXPECT_EQ(tab.buttonsLayout->itemAt(row)->widget(), column[row].button);
        EXPECT_EQ(column[row].button->text(), column[row].text);
        EXPECT_EQ(column[row].button->toolTip(), column[row].tooltip);
    }
    EXPECT_EQ(tab.cancelButton->text(), "Cancel");
    EXPECT_EQ(tab.cancelButton->toolTip(), "");
    EXPECT_EQ(tab.progressLayout->itemAt(0)->widget(), tab.progress);
    EXPECT_EQ(tab.progressLayout->itemAt(1)->widget(), tab.cancelButton);
}

TEST(MainTab, FocusMovesThroughProfileThenCancelThenJobButtonsInCreationOrder)
{
    MainTab tab;
    const std::vector<QWidget *> want{tab.settings->sysTypeBox, tab.settings->mmcTypeBox, tab.settings->romSizeBox,
                                      tab.settings->ramSizeBox, tab.settings->verifyBox,  tab.cancelButton,
                                      tab.infoButton,           tab.dumpButton,           tab.flashButton,
                                      tab.readRamButton,        tab.writeRamButton};
    std::vector<QWidget *> got;
    QWidget *w = &tab;
    do {
        w = w->nextInFocusChain();
        if (std::find(want.begin(), want.end(), w) != want.end())
            got.push_back(w);
    } while (w != &tab);
    EXPECT_EQ(got, want);
}

TEST(MainTab, StartsIdleWithThreeConsoleLines)
{
    MainTab tab;
    expect_idle(tab);
    EXPECT_FALSE(tab.famicomThread->isRunning());
    EXPECT_EQ(tab.famicomThread->parent(), nullptr);
    const Lines l = lines(tab);
    EXPECT_EQ(l.texts, (QStringList{"Norvik Driver Series for SFC/SNES 3.0 started.",
                                    "Not all functions support all dumper device.", "", "", ""}));
    EXPECT_EQ(l.rules, 0);
}

TEST(MainTab, SetEnabledButtons)
{
    for (bool stan : {false, true}) {
        SCOPED_TRACE(stan);
        MainTab tab;
        tab.setEnabledButtons(!stan);
        tab.setEnabledButtons(stan);
        for (QPushButton *b : job_buttons(tab))
            EXPECT_EQ(b->isEnabled(), stan) << qPrintable(b->text());
        EXPECT_EQ(tab.cancelButton->isEnabled(), !stan);
    }
}

TEST(MainTab, PrintErrorEndsTheJobOnScreen)
{
    const struct {
        int err;
        const char *result; // nullptr: no result line
    } cases[] = {{0, ">Operation failure."}, {1, ">Success!"}, {2, nullptr}, {-1, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.err);
        MainTab tab;
        tab.setEnabledButtons(false);
        tab.setProgress(5, 10);
        const int mark = line_count(tab);

        tab.print_error(c.err);
        const Lines added = lines(tab, mark);
        ASSERT_FALSE(added.texts.isEmpty());
        if (c.result) {
            EXPECT_EQ(added.texts.first(), c.result);
        }
        for (int i = c.result ? 1 : 0; i < added.texts.size(); ++i)
            EXPECT_EQ(added.texts[i].trimmed(), "") << "only the rule follows";
        EXPECT_EQ(added.rules, 1);
        expect_idle(tab);
    }
}

TEST(MainTab, WorkerSignalsReachTheTab)
{
    MainTab tab;
    tab.setEnabledButtons(false);
    FamicomThread *worker = tab.famicomThread;
    const int mark = line_count(tab);

    emit worker->log("Start dump rom...");
    emit worker->set_progress(3, 8);
    EXPECT_EQ(tab.progress->maximum(), 8);
    EXPECT_EQ(tab.progress->value(), 3);
    emit worker->set_progress(0, 0); // busy indicator
    EXPECT_EQ(tab.progress->maximum(), 0);
    emit worker->error(1);

    const Lines added = lines(tab, mark);
    ASSERT_GE(added.texts.size(), 2);
    EXPECT_EQ(added.texts[0], "Start dump rom...");
    EXPECT_EQ(added.texts[1], ">Success!");
    EXPECT_EQ(added.rules, 1);
    expect_idle(tab);
}

TEST(MainTab, CancelSetsTheRequestOnlyWhileRunning)
{
    MainTab tab;
    tab.cancelButton->click(); // idle: Cancel is disabled
    EXPECT_FALSE(tab.famicomThread->cancel_requested);

    tab.setEnabledButtons(false);
    tab.cancelButton->click();
    EXPECT_TRUE(tab.famicomThread->cancel_requested);
    EXPECT_FALSE(tab.infoButton->isEnabled()) << "Cancel leaves the tab running";
    EXPECT_TRUE(tab.cancelButton->isEnabled());
}

TEST(MainTab, FlashOnlySaysItIsNotEnabled)
{
    MainTab tab;
    const int mark = line_count(tab);
    tab.flashButton->click();
    EXPECT_EQ(lines(tab, mark).texts, QStringList{"Not enabled in this client"});
    expect_idle(tab);
}

namespace {

// A simulated cartridge at D:, and the tab's profile read from it with Info.
struct Requests : ::testing::Test {
    devsim::InProcessBackend backend;
    devsim::Device *device = nullptr;
    std::vector<uint8_t> rom;
    QTemporaryDir dir;
    MainTab tab;

    void SetUp() override
    {
        device_state = {};
        devsim::RomSpec recipe;
        recipe.rom_size = 0x40000;
        recipe.sram_size = 0x2000;
        devsim::DeviceConfig config;
        config.rom = rom = devsim::build_rom(recipe);
        config.sram.assign(0x2000, 0x3C);
        device = &backend.add_device('D', config);
        tab.infoButton->click();
        // The first Info says what dumps are checked against once the DAT
        // folder is read, off the window's thread: before the test's own lines.
        ASSERT_TRUE(wait_for([this] { return !lines(tab, 0).texts.filter("No DAT files of known-good dumps").isEmpty(); }));
    }

    QString script(const char *name) const { return QCoreApplication::applicationDirPath() + "/mapper/" + name; }

    bool job_ended(int mark) const { return lines(tab, mark).rules > 0; }
};

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(Requests, MissingScriptSaysSoWithoutADialog)
{
    tab.settings->setMMCType(2);
    const QString hirom = script("sfc_hirom.nut");
    ASSERT_TRUE(QFile::rename(hirom, hirom + ".away"));
    const int mark = line_count(tab);
    FileDialogAnswer answer(dir.filePath("x.srm"));
    tab.readRamButton->click();
    QFile::rename(hirom + ".away", hirom);

    const Lines added = lines(tab, mark);
    EXPECT_EQ(added.texts.mid(0, 2), (QStringList{"Not exists script file :", hirom}));
    EXPECT_EQ(added.rules, 1);
    EXPECT_FALSE(answer.shown);
    expect_idle(tab);
}

TEST_F(Requests, CancelledDialogChangesNothing)
{
    const int mark = line_count(tab);
    FileDialogAnswer answer{QString()};
    tab.writeRamButton->click();
    EXPECT_TRUE(answer.shown);
    EXPECT_EQ(line_count(tab), mark);
    expect_idle(tab);
    EXPECT_FALSE(tab.famicomThread->isRunning());
}

TEST_F(Requests, DumpThenASaveReadRightAfterIt)
{
    const QString dump = dir.filePath("game.sfc"), save = dir.filePath("game.srm");
    const int mark = line_count(tab);
    std::optional<FileDialogAnswer> answer;
    // The next request comes the moment the result is shown, while the worker may still be returning.
    int second = -1;
    QObject::connect(tab.famicomThread, &FamicomThread::error, &tab, [&] {
        if (second >= 0)
            return;
        second = line_count(tab);
        answer.emplace(save);
        tab.readRamButton->click();
    }, Qt::QueuedConnection);
    answer.emplace(dump);
    tab.dumpButton->click();
    // Running: the job buttons off, Cancel on, the request's line first.
    for (QPushButton *b : job_buttons(tab))
        EXPECT_FALSE(b->isEnabled()) << qPrintable(b->text());
    EXPECT_TRUE(tab.cancelButton->isEnabled());
    EXPECT_EQ(lines(tab, mark).texts.mid(0, 2), (QStringList{"Reading data from ROM to file:", dump}));
    EXPECT_EQ(tab.famicomThread->script_path, script("sfc_lorom.nut"));
    EXPECT_EQ(tab.famicomThread->rom_size, 0x40000);

    ASSERT_TRUE(wait_for([&] { return second >= 0 && job_ended(second); }));
    EXPECT_TRUE(lines(tab, mark).texts.contains(">Success!"));
    EXPECT_EQ(contents(dump), QByteArray(reinterpret_cast<const char *>(rom.data()), int(rom.size())));
    EXPECT_TRUE(lines(tab, second).texts.contains(">Success!"));
    EXPECT_EQ(contents(save), QByteArray(0x2000, 0x3C));
    ASSERT_TRUE(wait_for([&] { return tab.famicomThread->isFinished(); }));
    expect_idle(tab);
}

// The file dialogs offer a name from the cartridge Info found, and open in the
// folder last used for that kind of file.
TEST_F(Requests, DialogsOfferTheTitleAndTheLastFolder)
{
    const QString first = dir.filePath("roms"), saves = dir.filePath("saves");
    ASSERT_TRUE(QDir().mkpath(first) && QDir().mkpath(saves));
    const struct {
        QPushButton *button;
        QString pick;
        QString name;   // offered
        QString folder; // offered; "" where this kind of file is asked for the first time
    } steps[] = {
        {tab.dumpButton, first + "/one.sfc", "DEVSIM TEST CART.sfc", ""},
        {tab.readRamButton, saves + "/one.srm", "DEVSIM TEST CART.srm", ""},
        {tab.dumpButton, first + "/two.sfc", "DEVSIM TEST CART.sfc", first},
        {tab.writeRamButton, saves + "/one.srm", "", saves},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(qPrintable(s.pick));
        const int mark = line_count(tab);
        FileDialogAnswer answer(s.pick);
        s.button->click();
        ASSERT_TRUE(answer.shown);
        EXPECT_EQ(answer.offered_name, s.name);
        if (!s.folder.isEmpty()) {
            EXPECT_EQ(answer.offered_folder, s.folder) << "the folder used last for this kind";
        }
        ASSERT_TRUE(wait_for([&] { return job_ended(mark) && tab.famicomThread->isFinished(); }));
    }
}

// While another feature holds the device, a request says so before it asks
// for a file: the user is never asked for one and then turned away.
TEST_F(Requests, BusyIsSaidBeforeTheFileDialog)
{
    ASSERT_TRUE(try_claim_device());
    for (QPushButton *button : {tab.dumpButton, tab.readRamButton, tab.writeRamButton}) {
        SCOPED_TRACE(qPrintable(button->text()));
        const int mark = line_count(tab);
        FileDialogAnswer answer(dir.filePath("x.srm"));
        button->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(answer.shown);
        EXPECT_EQ(lines(tab, mark).texts, QStringList{"The device is busy with another operation."});
        expect_idle(tab);
    }
    release_device();
}

// A device's label, a cartridge's title and a file's name are shown as they
// are, however much they look like markup.
TEST(MainTab, NamesLabelsAndTitlesAreShownAsText)
{
    devsim::InProcessBackend backend;
    device_state = {};
    devsim::RomSpec recipe;
    recipe.title = "<b>A&amp;B</b>";
    recipe.rom_size = 0x40000;
    recipe.sram_size = 0x2000;
    devsim::DeviceConfig config;
    config.rom = devsim::build_rom(recipe);
    config.sram.assign(0x2000, 0);
    config.flash = devsim::default_flash_image("<hr>SFC_PCB02");
    backend.add_device('D', config, "x<b>bold&amp;c");
    MainTab tab;
    int mark = line_count(tab);
    tab.infoButton->click();
    const QStringList info = lines(tab, mark).texts;
    EXPECT_TRUE(info.contains("Driver label: x<b>bold&amp;c")) << qPrintable(info.join('\n'));
    EXPECT_TRUE(info.contains("Device firmware: <hr>SFC_PCB02"));
    EXPECT_TRUE(info.contains("Title: <b>A&amp;B</b>       ")); // 21 characters, padded
    EXPECT_EQ(lines(tab, mark).rules, 1);

    QTemporaryDir dir;
    const QString name = dir.filePath("x<b>bold&amp;c<hr>.srm");
    mark = line_count(tab);
    FileDialogAnswer answer(name);
    tab.readRamButton->click();
    ASSERT_TRUE(wait_for([&] { return lines(tab, mark).rules > 0 && tab.famicomThread->isFinished(); }));
    const Lines read = lines(tab, mark);
    EXPECT_TRUE(read.texts.contains("Save file success." + name)) << qPrintable(read.texts.join('\n'));
    EXPECT_EQ(read.rules, 1) << "the one rule that ends the job";
}
