#include "cartridge/settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

QStringList rows(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

void press(QComboBox *box, Qt::Key key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(box, &event);
}

// Picks a row the way a user does from the keyboard: every step activates the
// list, as a click in its popup would.
void choose(QComboBox *box, const QString &label)
{
    press(box, Qt::Key_Home);
    while (box->currentText() != label && box->currentIndex() < box->count() - 1)
        press(box, Qt::Key_Down);
    ASSERT_EQ(box->currentText(), label);
}

// One of the three value lists of the panel.
struct List {
    QComboBox *Settings::*box;
    int (Settings::*get)() const;
    void (Settings::*select)(int);
    const char *first_label;
    int first_value;
};
const List mmc{&Settings::mmcTypeBox, &Settings::getMMCType, &Settings::setMMCType, "LOROM", 1};
const List rom{&Settings::romSizeBox, &Settings::getRomSize, &Settings::setRomSize, "1 Mbit", 131072};
const List ram{&Settings::ramSizeBox, &Settings::getRamSize, &Settings::setRamSize, "2 K", 2048};

void expect_shows(Settings &s, const List &list, const char *label, int value)
{
    EXPECT_EQ((s.*list.box)->currentText(), label);
    EXPECT_EQ((s.*list.get)(), value);
}

void expect_defaults(Settings &s)
{
    for (const List *list : {&mmc, &rom, &ram})
        expect_shows(s, *list, list->first_label, list->first_value);
}

// The panel as a user who never touched the verify box meets it.
void forget_verify()
{
    QSettings().remove("save/verify_writes");
}

} // namespace

TEST(Settings, NewPanel)
{
    forget_verify();
    Settings s;
    EXPECT_EQ(s.title(), "Settings");
    EXPECT_EQ(s.sysTypeLabel->text(), "SYS TYPE:");
    EXPECT_EQ(s.mmcTypeLabel->text(), "MMC TYPE:");
    EXPECT_EQ(s.romSizeLabel->text(), "ROM SIZE:");
    EXPECT_EQ(s.ramSizeLabel->text(), "RAM SIZE:");
    EXPECT_EQ(s.verifyBox->text(), "Verify the data after writing");
    EXPECT_TRUE(s.verifyBox->isChecked()) << "a save write is read back unless the user says otherwise";

    EXPECT_EQ(rows(s.sysTypeBox), QStringList{"SFC/SNES"});
    EXPECT_EQ(rows(s.mmcTypeBox), (QStringList{"LOROM", "HIROM", "EXHIROM", "96MROM", "HOMEBREW", "SPC7110", "SA1",
                                               "SUPERFX", "CX4", "OBC1", "ST010", "DATAPACK", "BSX", "NPOWER",
                                               "SUFAMI-BIOS", "SUFAMI-A", "SUFAMI-B"}));
    EXPECT_EQ(rows(s.romSizeBox), (QStringList{"1 Mbit", "2 Mbit", "4 Mbit", "8 Mbit", "12 Mbit", "16 Mbit",
                                               "20 Mbit", "24 Mbit", "32 Mbit", "40 Mbit", "48 Mbit", "96 Mbit"}));
    EXPECT_EQ(rows(s.ramSizeBox), (QStringList{"2 K", "4 K", "8 K", "16 K", "32 K", "64 K", "128 K", "None"}));

    EXPECT_EQ(s.sysTypeBox->currentIndex(), 0);
    EXPECT_EQ(s.getSysType(), 0);
    expect_defaults(s);
    EXPECT_TRUE(s.getCheckType());
}

TEST(Settings, UserChoiceStoresTheShownRowsValue)
{
    const struct {
        const List &list;
        const char *label;
        int value;
    } cases[] = {
        {mmc, "HIROM", 2},       {mmc, "EXHIROM", 3},       {mmc, "96MROM", 4},
        {mmc, "HOMEBREW", 5},    {mmc, "SPC7110", 6},       {mmc, "SA1", 7},
        {mmc, "SUPERFX", 8},     {mmc, "CX4", 9},           {mmc, "OBC1", 10},
        {mmc, "ST010", 11},      {mmc, "DATAPACK", 12},     {mmc, "BSX", 13},
        {mmc, "NPOWER", 14},     {mmc, "SUFAMI-BIOS", 15},  {mmc, "SUFAMI-A", 16},
        {mmc, "SUFAMI-B", 17},
        {rom, "12 Mbit", 1572864}, {rom, "48 Mbit", 6291456},
        {rom, "96 Mbit", 12582912}, {ram, "8 K", 8192},     {ram, "128 K", 131072},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        Settings s;
        choose(s.*c.list.box, c.label);
        EXPECT_EQ((s.*c.list.get)(), c.value);
        // Back up to the first row: the value follows.
        press(s.*c.list.box, Qt::Key_Home);
        expect_defaults(s);
    }
}

TEST(Settings, VerifyFollowsTheFullyTickedState)
{
    forget_verify();
    Settings s;
    s.verifyBox->click();
    EXPECT_FALSE(s.getCheckType());
    s.verifyBox->click();
    EXPECT_TRUE(s.getCheckType());
    s.verifyBox->setTristate(true);
    s.verifyBox->setCheckState(Qt::PartiallyChecked);
    EXPECT_FALSE(s.getCheckType());
}

// The box starts ticked, and as the user last left it once they have
// changed it; a profile shown in the panel changes what it shows, not what is
// remembered.
TEST(Settings, VerifyIsRememberedOnceTheUserChangesIt)
{
    forget_verify();
    {
        Settings s;
        Profile shown = s.profile();
        shown.verify = false;
        s.setProfile(shown);
        EXPECT_FALSE(s.getCheckType());
    }
    EXPECT_TRUE(Settings().getCheckType()) << "shown, not chosen";
    {
        Settings s;
        s.verifyBox->click();
    }
    Settings unticked;
    EXPECT_FALSE(unticked.verifyBox->isChecked());
    EXPECT_FALSE(unticked.getCheckType());
    unticked.verifyBox->click();
    EXPECT_TRUE(Settings().getCheckType());
    forget_verify();
}

// A chip no board reads keeps its jobs from running until the user picks a
// board; a board set from Info's findings does not count as picked.
TEST(Settings, PickingABoardByHandClearsAnUnsupportedChip)
{
    const ChipInfo st018{0xF5, 0x02, nullptr, 0, "ST018", true, no_board, RomRule::exponent, SaveRule::header};
    Settings s;
    Profile found = s.profile();
    found.board = 2;
    found.chip = {&st018, 0xF5};
    s.setProfile(found);
    EXPECT_TRUE(s.profile().chip.unsupported());
    s.setMMCType(1);
    EXPECT_TRUE(s.profile().chip.unsupported()) << "set from code";
    choose(s.mmcTypeBox, "HIROM");
    EXPECT_FALSE(s.profile().chip.unsupported());
    EXPECT_EQ(s.getMMCType(), 2);
}

// A cartridge of slots: picking a part's board takes the sizes Info found for
// that part; a board of no part, or a part Info did not find, leaves them.
TEST(Settings, PickingAPartTakesItsSizes)
{
    Settings s;
    Profile found = s.profile();
    found.board = 16;
    found.rom_size = 0x80000;
    found.ram_size = 0x2000;
    found.parts = {{15, 0x40000, 0}, {16, 0x80000, 0x2000}, {17, 0x100000, 0x800}};
    s.setProfile(found);
    const struct {
        const char *board;
        const char *rom, *ram;
        int rom_bytes, ram_bytes;
    } cases[] = {
        {"SUFAMI-B", "8 Mbit", "2 K", 0x100000, 0x800},
        {"SUFAMI-BIOS", "2 Mbit", "None", 0x40000, 0},
        {"SUFAMI-A", "4 Mbit", "8 K", 0x80000, 0x2000},
        {"HIROM", "4 Mbit", "8 K", 0x80000, 0x2000}, // no part's board: the sizes stay
        {"SUFAMI-B", "8 Mbit", "2 K", 0x100000, 0x800},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.board);
        choose(s.mmcTypeBox, c.board);
        EXPECT_EQ(s.romSizeBox->currentText(), c.rom);
        EXPECT_EQ(s.ramSizeBox->currentText(), c.ram);
        EXPECT_EQ(s.getRomSize(), c.rom_bytes);
        EXPECT_EQ(s.getRamSize(), c.ram_bytes);
    }
}

TEST(Settings, SelectByValue)
{
    const struct {
        const List &list;
        int value;
        const char *label; // nullptr: no row holds the value
    } cases[] = {
        {mmc, 3, "EXHIROM"},      {mmc, 5, "HOMEBREW"},      {mmc, 0, nullptr},         {mmc, 18, nullptr},
        {mmc, 16, "SUFAMI-A"},
        {rom, 2097152, "16 Mbit"}, {rom, 12582912, "96 Mbit"}, {rom, 8388608, nullptr}, {rom, 786432, nullptr},
        {rom, 1310720, nullptr},  {ram, 32768, "32 K"},      {ram, 1024, nullptr},      {ram, 0, "None"}, // no save RAM
    };
    const struct {
        const List &list;
        const char *label;
        int value;
    } before[] = {{mmc, "HIROM", 2}, {rom, "4 Mbit", 524288}, {ram, "8 K", 8192}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        Settings s;
        // Start away from the first rows, so that a miss that resets would show.
        for (const auto &b : before)
            choose(s.*b.list.box, b.label);

        (s.*c.list.select)(c.value);
        for (const auto &b : before) {
            if (&b.list == &c.list && c.label)
                expect_shows(s, b.list, c.label, c.value);
            else
                expect_shows(s, b.list, b.label, b.value);
        }
    }
}

TEST(Settings, SetSysTypePutsTheListsBackAndKeepsVerify)
{
    for (int type : {0, 3}) {
        SCOPED_TRACE(type);
        forget_verify();
        Settings s;
        choose(s.mmcTypeBox, "HIROM");
        choose(s.romSizeBox, "16 Mbit");
        choose(s.ramSizeBox, "8 K");
        s.verifyBox->click();

        s.setSysType(type);
        EXPECT_EQ(s.getSysType(), type);
        EXPECT_EQ(s.sysTypeBox->currentIndex(), 0);
        expect_defaults(s);
        EXPECT_FALSE(s.verifyBox->isChecked()) << "unticked by the user, it stays so";
        EXPECT_FALSE(s.getCheckType());
    }
    forget_verify();
}
