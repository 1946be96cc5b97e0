/*
 * Keeps a Profile and the widgets that show it in step, in both directions. A row picked by the
 * user reaches a setItem slot, which copies that row's value into profile_; a value given by code
 * is offered to profile_ first, and the list moves only when it is accepted. Filling the lists
 * also gives profile_ its first board and sizes, so the constructor does that before it connects
 * the slots. The check boxes start from QSettings, and only the verify box also feeds the profile.
 */
#include "cartridge/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>
#include <QVBoxLayout>

#include <cstring>

namespace {

// A row of a list: its label and the value the profile stores.
QString label_of(const ComboItem &item)
{
    // strnlen stops at the array's 16 bytes, so a label that filled it without a NUL would not be
    // read past its end.
    return QString::fromLatin1(item.label, int(strnlen(item.label, sizeof item.label)));
}
int value_of(const ComboItem &item)
{
    return item.value;
}
QString label_of(const BoardInfo &board)
{
    return QString::fromLatin1(board.profile_name);
}
int value_of(const BoardInfo &board)
{
    return board.code;
}

// Fills the list with the rows' labels and shows row 0; returns row 0's value.
template <typename Row, size_t N>
int fill(QComboBox *box, const Row (&rows)[N])
{
    // The lists are filled again on a change of system type; without clear() the new rows would
    // follow the old ones and row numbers would no longer match the table.
    box->clear();
    for (const Row &row : rows)
        box->addItem(label_of(row));
    box->setCurrentIndex(0);
    // Showing row 0 runs no setItem slot, so the caller must store this value itself: for
    // romSizeItems it is 0x20000, "1 Mbit".
    return value_of(rows[0]);
}

// Shows the first row holding value; no match, no change.
template <typename Row, size_t N>
void show_value(QComboBox *box, const Row (&rows)[N], int value)
{
    for (size_t i = 0; i < N; ++i) {
        if (value_of(rows[i]) == value) {
            box->setCurrentIndex(int(i));
            return;
        }
    }
}

} // namespace

Settings::Settings(QWidget *parent)
    : QGroupBox(tr("Settings"), parent)
{
    labelsLayout = new QVBoxLayout;
    listsLayout = new QVBoxLayout;
    checkLayout = new QVBoxLayout;
    rowLayout = new QHBoxLayout;
    outerLayout = new QVBoxLayout;
    sysTypeLabel = new QLabel(tr("SYS TYPE:"), this);
    mmcTypeLabel = new QLabel(tr("MMC TYPE:"), this);
    romSizeLabel = new QLabel(tr("ROM SIZE:"), this);
    ramSizeLabel = new QLabel(tr("RAM SIZE:"), this);
    sysTypeBox = new QComboBox(this);
    mmcTypeBox = new QComboBox(this);
    romSizeBox = new QComboBox(this);
    ramSizeBox = new QComboBox(this);
    verifyBox = new QCheckBox(tr("Verify the data after writing"), this);
    readTwiceBox = new QCheckBox(tr("Read the cartridge twice and compare"), this);
    readTwiceBox->setChecked(QSettings().value(QStringLiteral("dump/read_twice"), false).toBool());
    // A save write that did not take is never a success unless the user chose
    // not to read it back.
    verifyBox->setChecked(QSettings().value(QStringLiteral("save/verify_writes"), true).toBool());

    // Copied by hand, since setCheck is not connected yet and the setChecked above could not reach
    // the profile.
    profile_.verify = verifyBox->isChecked();
    sysTypeBox->addItem(QStringLiteral("SFC/SNES"));
    sysTypeBox->setCurrentIndex(0);
    profile_.system = 0;
    initItems(profile_.system);

    labelsLayout->addWidget(sysTypeLabel);
    labelsLayout->addWidget(mmcTypeLabel);
    labelsLayout->addWidget(romSizeLabel);
    labelsLayout->addWidget(ramSizeLabel);
    listsLayout->addWidget(sysTypeBox);
    listsLayout->addWidget(mmcTypeBox);
    listsLayout->addWidget(romSizeBox);
    listsLayout->addWidget(ramSizeBox);
    checkLayout->addWidget(verifyBox);
    checkLayout->addWidget(readTwiceBox);
    rowLayout->addLayout(labelsLayout);
    rowLayout->addLayout(listsLayout);
    outerLayout->addLayout(rowLayout);
    outerLayout->addLayout(checkLayout);
    setLayout(outerLayout);

    // activated comes only from a choice by the user, not from setCurrentIndex. That keeps
    // setProfile from running setItem1, which would clear the chip it has just stored.
    connect(mmcTypeBox, SIGNAL(activated(int)), this, SLOT(setItem1(int)));
    connect(romSizeBox, SIGNAL(activated(int)), this, SLOT(setItem2(int)));
    connect(ramSizeBox, SIGNAL(activated(int)), this, SLOT(setItem3(int)));
    // stateChanged also follows setChecked, which is how setProfile's tick reaches
    // profile_.verify.
    connect(verifyBox, SIGNAL(stateChanged(int)), this, SLOT(setCheck(int)));
    connect(readTwiceBox, &QCheckBox::toggled, this,
            [](bool on) { QSettings().setValue(QStringLiteral("dump/read_twice"), on); });
    // Remembered only as the user ticks or unticks it, not as a profile shows it.
    connect(verifyBox, &QCheckBox::clicked, this,
            [](bool on) { QSettings().setValue(QStringLiteral("save/verify_writes"), on); });
}

int Settings::dumpPasses() const
{
    return readTwiceBox->isChecked() ? 2 : 1;
}

void Settings::setMMCType(int type)
{
    if (set_board(profile_, type))
        show_value(mmcTypeBox, board_table, type);
}

void Settings::setRomSize(int size)
{
    if (set_rom_size(profile_, size))
        show_value(romSizeBox, romSizeItems, size);
}

void Settings::setRamSize(int size)
{
    if (set_ram_size(profile_, size))
        show_value(ramSizeBox, ramSizeItems, size);
}

void Settings::setProfile(const Profile &profile)
{
    // The chip and the parts have no widget and are copied directly; the system type is not taken
    // over.
    profile_.chip = profile.chip;
    profile_.parts = profile.parts;
    setMMCType(profile.board);
    setRomSize(profile.rom_size);
    setRamSize(profile.ram_size);
    verifyBox->setChecked(profile.verify);
}

void Settings::initItems(int)
{
    mmcTypeLabel->setText(tr("MMC TYPE:"));
    romSizeLabel->setText(tr("ROM SIZE:"));
    ramSizeLabel->setText(tr("RAM SIZE:"));
    profile_.board = fill(mmcTypeBox, board_table);
    profile_.rom_size = fill(romSizeBox, romSizeItems);
    profile_.ram_size = fill(ramSizeBox, ramSizeItems);
}

void Settings::setSysType(int type)
{
    profile_.system = type;
    initItems(type);
}

void Settings::setItem2(int index)
{
    // The list was filled from this same array in order, so the list's index is the array's: "12
    // Mbit" is index 4 and stores 0x180000.
    profile_.rom_size = romSizeItems[index].value;
}

void Settings::setItem1(int index)
{
    profile_.board = board_table[index].code;
    profile_.chip = {}; // picked by hand: read as that board, whatever the header names
    // A part of a cartridge of slots comes with the sizes Info found for it.
    if (take_part_sizes(profile_)) {
        // The sizes are already in profile_ here; only the lists have to follow.
        show_value(romSizeBox, romSizeItems, profile_.rom_size);
        show_value(ramSizeBox, ramSizeItems, profile_.ram_size);
    }
}

void Settings::setItem3(int index)
{
    profile_.ram_size = ramSizeItems[index].value;
}

void Settings::setCheck(int index)
{
    // The argument is a check state, not a row: anything but Qt::Checked turns verifying off.
    profile_.verify = index == Qt::Checked;
}

int Settings::getSysType() const
{
    return profile_.system;
}

int Settings::getMMCType() const
{
    return profile_.board;
}

int Settings::getRomSize() const
{
    return profile_.rom_size;
}

int Settings::getRamSize() const
{
    return profile_.ram_size;
}

bool Settings::getCheckType() const
{
    return profile_.verify;
}
