/*
 * Clicks a MainTab's buttons and console menu entries, or emits its worker's signals, and judges
 * the outcome by the console's text, the progress bar, the written files and the simulated
 * device's memory. A test notes the console's line count, puts an answer in place for the dialog
 * to come, clicks, and looks at the lines added since. Jobs run on a worker thread, so a test that
 * starts one waits for the closing rule and for the worker to finish. The Requests fixture
 * supplies a cartridge already read by Info, while the plain MainTab tests set up what they need
 * themselves. The device state, the DAT folder, the settings and the HOME variable outlive a test,
 * so tests reset or restore what they depend on.
 */
#include "app/console.h"
#include "app/main_tab.h"
#include "cartridge/settings.h"
#include "jobs/dat_files.h"
#include "jobs/famicom_thread.h"
#include "jobs/job_log.h"
#include "jobs/save_backups.h"
#include "platform/platform.h"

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

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>

#include <zlib.h>

#include <optional>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Passing an earlier line_count() as `from` limits the result to what was added after it, so the
// greeting and previous jobs do not disturb a comparison.
Lines lines(const MainTab &tab, int from = 0)
{
    return console_lines(tab.console, from);
}

// The mark for lines() and job_ended(): it must be taken before the action whose output is
// examined.
int line_count(const MainTab &tab)
{
    return console_line_count(tab.console);
}

// Cancel is left out on purpose: it is enabled exactly when these five are not, so the tests check
// it separately.
std::vector<QPushButton *> job_buttons(const MainTab &tab)
{
    return {tab.infoButton, tab.dumpButton, tab.flashButton, tab.readRamButton, tab.writeRamButton};
}

// Both halves of the idle state are checked: buttons and progress bar. The range is 0 to 1 because
// Qt shows a bar with minimum and maximum both 0 as a busy indicator; a maximum of 1 with value 0
// is simply empty.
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
    // This has to stop the test when it fails: itemAt() returns null past the last item, and the
    // loop below dereferences its result.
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

// Compares only the relative order of the listed widgets. Others in the chain are passed over, so
// adding a widget elsewhere in the tab does not break the test, while moving one of these does.
TEST(MainTab, FocusMovesThroughProfileThenCancelThenJobButtonsInCreationOrder)
{
    MainTab tab;
    const std::vector<QWidget *> want{tab.settings->sysTypeBox, tab.settings->mmcTypeBox, tab.settings->romSizeBox,
                                      tab.settings->ramSizeBox, tab.settings->verifyBox,  tab.cancelButton,
                                      tab.infoButton,           tab.dumpButton,           tab.flashButton,
                                      tab.readRamButton,        tab.writeRamButton};
    std::vector<QWidget *> got;
    QWidget *w = &tab;
    // The focus chain is a ring that leads back to the tab. The walk begins at the tab itself, so
    // the end condition can be tested only after the first step.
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
    // Without a QObject parent the worker is not deleted by Qt along with the tab's children, so
    // its end has to be handled explicitly.
    EXPECT_EQ(tab.famicomThread->parent(), nullptr);
    const Lines l = lines(tab);
    // The whole list is compared, the three empty lines after the greeting included, so any
    // additional start-up message fails here.
    EXPECT_EQ(l.texts, (QStringList{"Norvik Driver Series for SFC/SNES 3.0 started.",
                                    "Not all functions support all dumper device.", "", "", ""}));
    EXPECT_EQ(l.rules, 0);
}

TEST(MainTab, SetEnabledButtons)
{
    for (bool stan : {false, true}) {
        SCOPED_TRACE(stan);
        MainTab tab;
        // The opposite state is set first so that the second call has something to change. A new
        // tab is already idle, and for `true` a call without effect would otherwise pass.
        tab.setEnabledButtons(!stan);
        tab.setEnabledButtons(stan);
        for (QPushButton *b : job_buttons(tab))
            EXPECT_EQ(b->isEnabled(), stan) << qPrintable(b->text());
        EXPECT_EQ(tab.cancelButton->isEnabled(), !stan);
    }
}

// The code selects only the result line: 0 is failure, 1 is success, and 2 and -1 print none. The
// closing rule and the return to idle must follow for every code in the table.
TEST(MainTab, PrintErrorEndsTheJobOnScreen)
{
    const struct {
        int err;
        const char *result; // nullptr: no result line
    } cases[] = {{0, ">Operation failure."}, {1, ">Success!"}, {2, nullptr}, {-1, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.err);
        MainTab tab;
        // Buttons and bar are put into a running state, 5 of 10, so that expect_idle() at the end
        // proves a reset and not just the state of a new tab.
        tab.setEnabledButtons(false);
        tab.setProgress(5, 10);
        const int mark = line_count(tab);

        tab.print_error(c.err);
        const Lines added = lines(tab, mark);
        ASSERT_FALSE(added.texts.isEmpty());
        if (c.result) {
            EXPECT_EQ(added.texts.first(), c.result);
        }
        // With a result line the check starts behind it, at 1. For 2 and -1 it starts at 0, so any
        // visible text at all is an error there.
        for (int i = c.result ? 1 : 0; i < added.texts.size(); ++i)
            EXPECT_EQ(added.texts[i].trimmed(), "") << "only the rule follows";
        EXPECT_EQ(added.rules, 1);
        expect_idle(tab);
    }
}

// The signals are emitted on the tab's own thread and their effects are read with no event loop
// turning in between, so this holds only while the connections deliver directly in that case.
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
    // click() on a disabled button does nothing in Qt, so the request flag has to stay clear.
    tab.cancelButton->click(); // idle: Cancel is disabled
    EXPECT_FALSE(tab.famicomThread->cancel_requested);

    // No job is started here: the running state of the buttons is enough to make Cancel clickable.
    tab.setEnabledButtons(false);
    tab.cancelButton->click();
    EXPECT_TRUE(tab.famicomThread->cancel_requested);
    // Cancel only raises a flag for the worker to notice. The job buttons stay off until the
    // worker reports its end, so a second job cannot start while the first is still stopping.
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
    // Members are destroyed in reverse order, so the tab, declared last, goes while the backend
    // and its device still exist. Keep the backend ahead of the tab.
    devsim::InProcessBackend backend;
    // Refers to the device held by the backend, not a copy, so sram() shows what a job really
    // wrote.
    devsim::Device *device = nullptr;
    // The same image the device was given, kept for comparison with dumps and for computing
    // matching DAT entries.
    std::vector<uint8_t> rom;
    QTemporaryDir dir;
    MainTab tab;

    void SetUp() override
    {
        // This state is global, so what an earlier test left in it is cleared before the first
        // Info looks for a device.
        device_state = {};
        devsim::RomSpec recipe;
        recipe.rom_size = 0x40000;
        recipe.sram_size = 0x2000;
        devsim::DeviceConfig config;
        config.rom = rom = devsim::build_rom(recipe);
        // 0x3C differs from the fill bytes that tests write later, 0x11 and 0x22, so the SRAM's
        // content tells which save it holds.
        config.sram.assign(0x2000, 0x3C);
        device = &backend.add_device('D', config);
        // Later requests depend on this click: it sets the ROM and RAM sizes and the mapper
        // script, and provides the title that dialogs offer and backups are named after.
        tab.infoButton->click();
        // The first Info says what dumps are checked against once the DAT
        // folder is read, off the window's thread: before the test's own lines.
        ASSERT_TRUE(wait_for([this] { return !lines(tab, 0).texts.filter("No DAT files of known-good dumps").isEmpty(); }));
    }

    QString script(const char *name) const { return QCoreApplication::applicationDirPath() + "/mapper/" + name; }

    // True once a rule has been drawn after the mark. The worker may still be returning at that
    // moment, so tests also wait for isFinished() before they go on to another job.
    bool job_ended(int mark) const { return lines(tab, mark).rules > 0; }
};

// A file that cannot be opened gives the same empty array as an empty file. Comparing with a real
// image fails in both cases.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(Requests, MissingScriptSaysSoWithoutADialog)
{
    // Selects the script that is about to be moved away; the profile Info found uses
    // sfc_lorom.nut.
    tab.settings->setMMCType(2);
    const QString hirom = script("sfc_hirom.nut");
    ASSERT_TRUE(QFile::rename(hirom, hirom + ".away"));
    const int mark = line_count(tab);
    // An answer stands ready although no dialog is expected: its `shown` flag is what proves that
    // none came up.
    FileDialogAnswer answer(dir.filePath("x.srm"));
    tab.readRamButton->click();
    // The script goes back before any expectation is checked, since the mapper folder is shared
    // with the other tests. This is early enough because the request looks for the script during
    // the click.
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
    // An empty path is what Qt's file dialogs return on Cancel. The braces matter: with
    // parentheses this would declare a function taking a function, not an object.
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
    // Optional, so that the answer for the dump dialog can be replaced by the one for the save
    // dialog from inside the handler.
    std::optional<FileDialogAnswer> answer;
    // The next request comes the moment the result is shown, while the worker may still be returning.
    int second = -1;
    // Queued, so that it runs from the tab's event loop. The tab connected its own slot earlier
    // and is therefore served first; by then Read RAM is enabled again and the click below takes
    // effect.
    QObject::connect(tab.famicomThread, &FamicomThread::error, &tab, [&] {
        // The save read ends with the same signal. Without this guard its end would start a third
        // job, and so on.
        if (second >= 0)
            return;
        // Taken before the click, so that the save read's own lines and rule count from here and
        // not those of the dump.
        second = line_count(tab);
        answer.emplace(save);
        tab.readRamButton->click();
    }, Qt::QueuedConnection);
    answer.emplace(dump);
    tab.dumpButton->click();
    // Running: the job buttons off, Cancel on, the request's line first.
    for (QPushButton *b : job_buttons(tab))
        EXPECT_FALSE(b->isEnabled()) << qPrintable(b->text());
    // Signals from the worker's thread wait for the event loop, which does not turn between the
    // click and these checks. Even a job that ended quickly still shows as running here.
    EXPECT_TRUE(tab.cancelButton->isEnabled());
    EXPECT_EQ(lines(tab, mark).texts.mid(0, 2), (QStringList{"Reading data from ROM to file:", dump}));
    EXPECT_EQ(tab.famicomThread->script_path, script("sfc_lorom.nut"));
    EXPECT_EQ(tab.famicomThread->rom_size, 0x40000);

    // `second` is tested first because -1 is not a usable mark until the handler has run.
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
    // The steps build on each other. The first dump makes `roms` the folder offered by the third
    // step, although a save went to `saves` in between. Write RAM offers the folder used by Read
    // RAM, as both handle saves, and reads the one.srm which that step created; it offers no name.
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
        // The next click needs its button enabled and the worker at rest, so each job is seen
        // through to its end.
        ASSERT_TRUE(wait_for([&] { return job_ended(mark) && tab.famicomThread->isFinished(); }));
    }
}

// While another feature holds the device, a request says so before it asks
// for a file: the user is never asked for one and then turned away.
TEST_F(Requests, BusyIsSaidBeforeTheFileDialog)
{
    // The test itself plays the other feature by holding the claim that a request has to obtain.
    ASSERT_TRUE(try_claim_device());
    for (QPushButton *button : {tab.dumpButton, tab.readRamButton, tab.writeRamButton}) {
        SCOPED_TRACE(qPrintable(button->text()));
        const int mark = line_count(tab);
        FileDialogAnswer answer(dir.filePath("x.srm"));
        button->click();
        // Lets anything the click may have queued happen now, so that a late dialog or message
        // would be noticed.
        QCoreApplication::processEvents();
        EXPECT_FALSE(answer.shown);
        EXPECT_EQ(lines(tab, mark).texts, QStringList{"The device is busy with another operation."});
        expect_idle(tab);
    }
    // The loop uses only EXPECT checks, so this is reached even when one fails. A claim left
    // behind would make the tests that follow find the device busy.
    release_device();
}

// A device's label, a cartridge's title and a file's name are shown as they
// are, however much they look like markup.
TEST(MainTab, NamesLabelsAndTitlesAreShownAsText)
{
    devsim::InProcessBackend backend;
    device_state = {};
    devsim::RomSpec recipe;
    // Interpreted as markup, the tags would vanish and `&amp;` would shrink to `&`. The title has
    // 14 characters, so 7 spaces fill it up to the 21 expected below.
    recipe.title = "<b>A&amp;B</b>";
    recipe.rom_size = 0x40000;
    recipe.sram_size = 0x2000;
    devsim::DeviceConfig config;
    config.rom = devsim::build_rom(recipe);
    config.sram.assign(0x2000, 0);
    // An `<hr>` taken as markup would draw a rule of its own, and the count of exactly one rule
    // after Info would become two. The file name below uses the same trick.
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

namespace {

// The entry of the console's menu of that text, in the tab's menu (or a submenu of it).
QAction *menu_entry(QMenu &menu, const QString &text)
{
    // Goes depth first and returns the first match, so the texts looked up must be unique in the
    // menu. Null when nothing matches; callers that use the result directly rely on the entry
    // being there.
    for (QAction *a : menu.actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction *inner = menu_entry(*a->menu(), text))
                return inner;
    }
    return nullptr;
}

// Looks at the top level only, and yields the menu itself rather than the action that opens it, so
// its entries can be listed.
QMenu *submenu(QMenu &menu, const QString &title)
{
    for (QAction *a : menu.actions())
        if (a->menu() && a->text() == title)
            return a->menu();
    return nullptr;
}

// A DAT in the data folder's dat/ for as long as it lives.
struct DatInFolder {
    QString path;
    DatInFolder(const QString &name, const QByteArray &text) : path(dat_folder() + "/" + name)
    {
        // The folder need not exist yet; mkpath() also succeeds when it does.
        QDir().mkpath(dat_folder());
        QFile file(path);
        // EXPECT and not ASSERT, because ASSERT returns from the function, which does not compile
        // in a constructor. The file is closed when the constructor ends, so the DAT is complete
        // before a test goes on.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Besides naming dumps in other tests, a DAT left behind would break the fixture's SetUp,
    // which waits for the message that there are none.
    ~DatInFolder() { QFile::remove(path); }
};

// Size, CRC32 and SHA-1 are computed from the image passed in, so the entry matches a dump of
// exactly that ROM. The CRC is padded to 8 hex digits: 0x1A2B is written as 00001a2b.
QByteArray dat_naming(const std::vector<uint8_t> &rom, const QString &set, const QString &game, const QString &file)
{
    const QByteArray image(reinterpret_cast<const char *>(rom.data()), int(rom.size()));
    return QString("<datafile><header><name>%1</name></header><game name=\"%2\"><rom name=\"%3\" size=\"%4\" "
                   "crc=\"%5\" sha1=\"%6\"/></game></datafile>")
        .arg(set, game, file)
        .arg(image.size())
        .arg(quint32(::crc32(0, reinterpret_cast<const Bytef *>(image.constData()), uInt(image.size()))), 8, 16,
             QLatin1Char('0'))
        .arg(QString(QCryptographicHash::hash(image, QCryptographicHash::Sha1).toHex()))
        .toUtf8();
}

} // namespace

// A dump a DAT verified takes the DAT's name from the console's menu, as a
// cartridge image (.sfc) whatever the DAT's extension; a file of that name is
// replaced only when the user says so.
TEST_F(Requests, TheConsoleRenamesAVerifiedDumpAsItsDatNamesIt)
{
    // Both DATs describe the same image, and this one comes first by file name, so the name
    // expected below cannot be the result of file order. They are written after SetUp's Info found
    // the folder empty, so the dump has to notice them.
    const DatInFolder tosec("a-tosec.dat", dat_naming(rom, "Set", "Devsim Test Cart (2026)(Me)(US)",
                                                      "Devsim Test Cart (2026)(Me)(US).bin"));
    const DatInFolder nointro("b-snes.dat", dat_naming(rom, "Set", "Devsim Test Cart (World)", "Devsim Test Cart (World).bin"));
    const QString dump = dir.filePath("x.sfc"), named = dir.filePath("Devsim Test Cart (World).sfc");
    QMenu menu;
    tab.fillConsoleMenu(&menu);
    EXPECT_FALSE(menu_entry(menu, "Rename to the DAT's name")->isEnabled()) << "no dump yet";

    const QByteArray image(reinterpret_cast<const char *>(rom.data()), int(rom.size()));
    // The menu is passed in because it owns the returned action: one local to the lambda would be
    // destroyed on return and leave a dangling pointer.
    const auto dump_and_menu = [&](QMenu &after) {
        const int mark = line_count(tab);
        FileDialogAnswer file(dump);
        tab.dumpButton->click();
        EXPECT_TRUE(wait_for([&] { return job_ended(mark) && tab.famicomThread->isFinished(); }));
        tab.fillConsoleMenu(&after);
        return menu_entry(after, "Rename to the DAT's name");
    };
    // Gives the number of questions asked and the console lines added. The answer has to exist
    // while trigger() runs, as the question comes up inside it.
    const auto rename_answering = [&](QAction *rename, QMessageBox::StandardButton answer) {
        const int mark = line_count(tab);
        MessageBoxAnswer asked(answer);
        rename->trigger();
        return std::make_pair(asked.texts.size(), lines(tab, mark).texts);
    };

    // Nothing has the name: renamed at once, as No-Intro's entry names it, whatever the files' order.
    QMenu first;
    QAction *rename = dump_and_menu(first);
    ASSERT_TRUE(rename->isEnabled());
    auto [asked, said] = rename_answering(rename, QMessageBox::No);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(said, QStringList{"Renamed as the DAT names it: " + named});
    EXPECT_EQ(contents(named), image);
    EXPECT_FALSE(QFileInfo::exists(dump));

    // Another dump, and the name taken: asked; kept, then replaced.
    QMenu second;
    rename = dump_and_menu(second);
    ASSERT_TRUE(rename->isEnabled());
    std::tie(asked, said) = rename_answering(rename, QMessageBox::No);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(said, QStringList{named + " is there already: the dump keeps its name."});
    EXPECT_TRUE(QFileInfo::exists(dump));
    // The same action can be triggered again, since answering No left both files as they were.
    std::tie(asked, said) = rename_answering(rename, QMessageBox::Yes);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(said, QStringList{"Renamed as the DAT names it: " + named});
    EXPECT_FALSE(QFileInfo::exists(dump));
    QMenu after;
    tab.fillConsoleMenu(&after);
    EXPECT_FALSE(menu_entry(after, "Rename to the DAT's name")->isEnabled()) << "named so already";
}

// The save dialog of a dump offers the name a DAT gives the cartridge that
// Info found by its header's CRC; the file dialogs first open in the user's
// documents (or home folder), never in the working folder.
TEST(MainTab, TheDumpDialogOffersTheDatsNameInTheUsersDocuments)
{
    devsim::InProcessBackend backend;
    device_state = {};
    devsim::RomSpec recipe;
    recipe.rom_size = 0x80000;
    devsim::DeviceConfig config;
    config.rom = devsim::build_rom(recipe);
    // The title table's Super Mario World (USA): 512 KiB, CRC 0xb19ed489.
    devsim::force_header_area_crc(config.rom, devsim::Board::lorom, 0xEDC99FF3);
    backend.add_device('D', config);
    const DatInFolder dat("snes.dat", "<datafile><header><name>Set</name></header><game name=\"Super Mario World (USA)\">"
                                      "<rom name=\"Super Mario World (USA).smc\" size=\"524288\" crc=\"b19ed489\"/>"
                                      "</game></datafile>");
    QTemporaryDir home;
    // The environment belongs to the whole process, so the old value is kept and put back at the
    // end.
    const QByteArray old_home = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    ASSERT_TRUE(QDir().mkpath(home.filePath("Documents")));
    // A folder remembered from an earlier test would be offered in place of the documents folder.
    QSettings().remove("folders");

    MainTab tab;
    tab.infoButton->click();
    // DAT files are read off the window's thread. Asking for the dump before they are in would
    // offer a name without them.
    ASSERT_TRUE(wait_for([&] { return tab.datFiles != nullptr; }));
    for (const bool documents : {true, false}) {
        SCOPED_TRACE(documents ? "in the documents" : "at home");
        if (!documents) {
            // The passes must run in this order: the first needs the folder, the second needs it
            // gone to see the fallback to the home folder.
            ASSERT_TRUE(QDir(home.filePath("Documents")).removeRecursively());
        }
        // Cancelling keeps the first pass from recording a last-used folder, which the second
        // would then be offered.
        FileDialogAnswer answer{QString()};
        tab.dumpButton->click();
        ASSERT_TRUE(answer.shown);
        EXPECT_EQ(answer.offered_name, "Super Mario World (USA).sfc");
        EXPECT_EQ(answer.offered_folder, documents ? home.filePath("Documents") : home.path());
    }
    qputenv("HOME", old_home);
}

// Write RAM with a backup of another cartridge's save asks first; the
// console's menu writes back a backup of this cartridge's save, chosen among
// them newest first, and keeps the save it replaces.
TEST_F(Requests, BackedUpSavesGoBackFromTheConsoleAndAnotherCartridgesAreAskedFor)
{
    // The bytes written below carry no title, so the question about OTHER GAME can come only from
    // the file's name.
    const QString other = dir.filePath("OTHER GAME 2026-01-02 030405.srm");
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(0x2000, 0x11));
    }
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        const int mark = line_count(tab);
        FileDialogAnswer file(other);
        MessageBoxAnswer asked(answer);
        tab.writeRamButton->click();
        ASSERT_EQ(asked.texts.size(), 1);
        EXPECT_EQ(asked.texts[0], "OTHER GAME 2026-01-02 030405.srm is a backup of the save of OTHER GAME, and the "
                                  "cartridge is DEVSIM TEST CART.\n\nWrite it into this cartridge all the same?");
        if (answer == QMessageBox::No) {
            // No comes first in the loop, while the SRAM still holds its original 0x3C; the pass
            // with Yes then overwrites it.
            EXPECT_EQ(line_count(tab), mark) << "nothing started";
            EXPECT_EQ(device->sram(), std::vector<uint8_t>(0x2000, 0x3C));
        } else {
            ASSERT_TRUE(wait_for([&] { return job_ended(mark) && tab.famicomThread->isFinished(); }));
            EXPECT_TRUE(lines(tab, mark).texts.contains(">Success!")) << qPrintable(lines(tab, mark).texts.join('\n'));
            EXPECT_EQ(device->sram(), std::vector<uint8_t>(0x2000, 0x11));
        }
    }

    // A second write, of this cartridge's own file: the backups now hold the
    // cartridge's first save (0x3C), then the one that write replaced (0x11).
    {
        // This name does not have the form of a backup, so no question is expected and no message
        // box answer is set up.
        const QString own = dir.filePath("own.srm");
        QFile f(own);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(0x2000, 0x22));
        // Closed explicitly because `f` is still in scope when the job reads the file, and
        // buffered bytes might not be on disk yet.
        f.close();
        const int mark = line_count(tab);
        FileDialogAnswer file(own);
        tab.writeRamButton->click();
        ASSERT_TRUE(wait_for([&] { return job_ended(mark) && tab.famicomThread->isFinished(); }));
        ASSERT_EQ(device->sram(), std::vector<uint8_t>(0x2000, 0x22));
    }

    // The menu lists them newest first and writes the one chosen back.
    for (const auto &[chosen, held] : {std::pair{0, 0x11}, std::pair{2, 0x3C}}) {
        // Newest first, the backups start as 0x11, 0x3C. Choosing 0 writes 0x11 back and first
        // backs up the 0x22 it replaces, which makes the list 0x22, 0x11, 0x3C. That is why the
        // second pass finds 0x3C at index 2 and not at 1.
        SCOPED_TRACE(chosen);
        QMenu menu;
        tab.fillConsoleMenu(&menu);
        QAction *restore = menu_entry(menu, "Restore a backed-up save...");
        ASSERT_TRUE(restore->isEnabled());
        const int mark = line_count(tab);
        ChoiceAnswer choice(chosen);
        restore->trigger();
        ASSERT_EQ(choice.offered.size(), list_backups("DEVSIM TEST CART").size()) << "this cartridge's backups alone";
        ASSERT_TRUE(wait_for([&] { return job_ended(mark) && tab.famicomThread->isFinished(); }));
        const QStringList done = lines(tab, mark).texts;
        EXPECT_TRUE(done.contains(">Success!")) << qPrintable(done.join('\n'));
        EXPECT_EQ(device->sram(), std::vector<uint8_t>(0x2000, uint8_t(held)));
        EXPECT_EQ(done.filter("The cartridge's save is backed up in ").size(), 1) << "the save it replaced is kept";
    }
}

// With several devices attached, the console's menu chooses the one the
// jobs use, as sfc-cli's --device does; the DAT whose names dumps take is
// chosen there too, and remembered.
TEST(MainTab, TheConsoleChoosesTheDeviceAndTheDatThatNamesDumps)
{
    devsim::InProcessBackend backend;
    device_state = {};
    devsim::RomSpec recipe;
    recipe.rom_size = 0x40000;
    devsim::DeviceConfig config;
    config.rom = devsim::build_rom(recipe);
    // Both devices hold the same image, so only the driver label in Info's output tells which one
    // was used.
    backend.add_device('D', config, "FIRST");
    backend.add_device('E', config, "SECOND");
    const DatInFolder dat("pick.dat", dat_naming(config.rom, "Pick Set", "Pick (World)", "Pick (World).sfc"));
    MainTab tab;
    tab.infoButton->click();
    // The DATs have to be loaded before the menu is filled, or pick.dat would not be among its
    // entries.
    ASSERT_TRUE(wait_for([&] { return tab.datFiles != nullptr; }));

    QMenu menu;
    tab.fillConsoleMenu(&menu);
    QMenu *use = submenu(menu, "Use device");
    ASSERT_NE(use, nullptr);
    QStringList offered;
    for (QAction *a : use->actions())
        offered << a->text() + (a->isChecked() ? " *" : "");
    EXPECT_EQ(offered, QStringList({"The first found *", "D: FIRST (firmware SFC_PCB02_FW303)",
                                    "E: SECOND (firmware SFC_PCB02_FW303)"}));
    menu_entry(menu, "E: SECOND (firmware SFC_PCB02_FW303)")->trigger();
    int mark = line_count(tab);
    tab.infoButton->click();
    EXPECT_TRUE(lines(tab, mark).texts.contains("Driver label: SECOND"));
    // Filled afresh to show that the choice is held by the program and not just by the action that
    // was triggered.
    QMenu again;
    tab.fillConsoleMenu(&again);
    EXPECT_TRUE(menu_entry(again, "E: SECOND (firmware SFC_PCB02_FW303)")->isChecked());
    menu_entry(again, "The first found")->trigger();
    mark = line_count(tab);
    tab.infoButton->click();
    EXPECT_TRUE(lines(tab, mark).texts.contains("Driver label: FIRST"));

    QAction *pick = menu_entry(again, "Pick Set, pick.dat");
    ASSERT_NE(pick, nullptr);
    pick->trigger();
    EXPECT_EQ(preferred_dat(), "pick.dat");
    EXPECT_EQ(QSettings().value("dat/preferred").toString(), "pick.dat") << "remembered";
    // Also clears the stored preference, which would otherwise carry over to tests that expect the
    // default order of names.
    menu_entry(again, "No DAT first: No-Intro-style names, then the DATs by file name")->trigger();
    EXPECT_EQ(preferred_dat(), "");
}

// The job log holds the window's jobs alone, each under a line that says
// which job, where and on what; the greeting and the rules are not written.
TEST_F(Requests, TheJobLogHoldsTheJobsUnderTheirHeaders)
{
    QTemporaryDir logs;
    const QString log = logs.filePath("jobs.log");
    QString why;
    ASSERT_TRUE(set_job_log(log, &why)) << qPrintable(why);
    // Created while the log is already open; otherwise the missing greeting would prove nothing.
    MainTab other; // its greeting is not logged
    tab.infoButton->click();
    const QString dump = dir.filePath("logged.sfc");
    // Taken after Info, whose own rule would otherwise satisfy job_ended() before the dump is
    // done.
    const int mark = line_count(tab);
    {
        FileDialogAnswer answer(dump);
        tab.dumpButton->click();
        ASSERT_TRUE(wait_for([&] { return job_ended(mark) && tab.famicomThread->isFinished(); }));
    }
    // The log is taken off this file before it is read and before the temporary folder is removed.
    set_job_log(QString(), &why);
    QStringList logged;
    // Each line starts with a time stamp 20 characters wide, which is cut off so that the rest can
    // be compared exactly.
    for (const QString &line : QString::fromUtf8(contents(log)).split('\n', Qt::SkipEmptyParts))
        logged << line.mid(20); // after the time
    const QStringList headers = logged.filter("====");
    ASSERT_EQ(headers.size(), 2) << qPrintable(logged.join('\n'));
    const QString device = "device: D: SFC-DEVSIM (" + QString::fromStdString(platform::backend().volume_root('D')) +
                           "), firmware SFC_PCB02_FW303";
    // SetUp's Info had already read the cartridge, yet a new Info starts without one, as it may
    // have been changed. The dump's header then names the cartridge that this Info found.
    EXPECT_TRUE(headers[0].endsWith(": Info | " + device + " | cartridge: not known yet")) << qPrintable(headers[0]);
    EXPECT_TRUE(headers[1].endsWith(": Dump: " + dump + " | " + device + " | cartridge: DEVSIM TEST CART"))
        << qPrintable(headers[1]);
    EXPECT_TRUE(headers[0].startsWith("==== sfc-driver ")) << qPrintable(headers[0]);
    EXPECT_FALSE(logged.contains("Norvik Driver Series for SFC/SNES 3.0 started."));
    EXPECT_FALSE(QString::fromUtf8(contents(log)).contains("<hr>"));
    EXPECT_TRUE(logged.contains("Start dump rom..."));
    // The console draws a rule after the result. The result being last here shows that the rule
    // stays out of the log.
    EXPECT_EQ(logged.last(), ">Success!");
}
