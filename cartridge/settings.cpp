#include "cartridge/settings.h"
#include "cartridge/profile_lists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cstring>

namespace {

QString label_text(const ComboItem &item)
{
    return QString::fromLatin1(item.label, int(strnlen(item.label, sizeof item.label)));
}

// Fills the list with the rows' labels and shows row 0; returns row 0's value.
template <size_t N>
int fill(QComboBox *box, const ComboItem (&items)[N])
{
    box->clear();
    for (const ComboItem &item : items)
        box->addItem(label_text(item));
    box->setCurrentIndex(0);
    return items[0].value;
}

// Shows the first row holding value and stores it in field; no match, no change.
template <size_t N>
void select_value(QComboBox *box, const ComboItem (&items)[N], int value, int &field)
{
    for (const ComboItem &item : items) {
        if (item.value == value) {
            box->setCurrentIndex(item.index);
            field = item.value;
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

    verify = false;
    sysTypeBox->addItem(QStringLiteral("SFC/SNES"));
    sysTypeBox->setCurrentIndex(0);
    sysType = 0;
    initItems(sysType);

    labelsLayout->addWidget(sysTypeLabel);
    labelsLayout->addWidget(mmcTypeLabel);
    labelsLayout->addWidget(romSizeLabel);
    labelsLayout->addWidget(ramSizeLabel);
    listsLayout->addWidget(sysTypeBox);
    listsLayout->addWidget(mmcTypeBox);
    listsLayout->addWidget(romSizeBox);
    listsLayout->addWidget(ramSizeBox);
    checkLayout->addWidget(verifyBox);
    rowLayout->addLayout(labelsLayout);
    rowLayout->addLayout(listsLayout);
    outerLayout->addLayout(rowLayout);
    outerLayout->addLayout(checkLayout);
    setLayout(outerLayout);

    connect(mmcTypeBox, SIGNAL(activated(int)), this, SLOT(setItem1(int)));
    connect(romSizeBox, SIGNAL(activated(int)), this, SLOT(setItem2(int)));
    connect(ramSizeBox, SIGNAL(activated(int)), this, SLOT(setItem3(int)));
    connect(verifyBox, SIGNAL(stateChanged(int)), this, SLOT(setCheck(int)));
}

void Settings::setMMCType(int type)
{
    select_value(mmcTypeBox, mmcTypeItems, type, mmcType);
}

void Settings::setRomSize(int size)
{
    select_value(romSizeBox, romSizeItems, size, romSize);
}

void Settings::setRamSize(int size)
{
    select_value(ramSizeBox, ramSizeItems, size, ramSize);
}

void Settings::initItems(int)
{
    mmcTypeLabel->setText(tr("MMC TYPE:"));
    romSizeLabel->setText(tr("ROM SIZE:"));
    ramSizeLabel->setText(tr("RAM SIZE:"));
    mmcType = fill(mmcTypeBox, mmcTypeItems);
    romSize = fill(romSizeBox, romSizeItems);
    ramSize = fill(ramSizeBox, ramSizeItems);
}

void Settings::setSysType(int type)
{
    sysType = type;
    initItems(type);
}

void Settings::setItem2(int index)
{
    romSize = romSizeItems[index].value;
}

void Settings::setItem1(int index)
{
    mmcType = mmcTypeItems[index].value;
}

void Settings::setItem3(int index)
{
    ramSize = ramSizeItems[index].value;
}

void Settings::setCheck(int index)
{
    verify = index == Qt::Checked;
}

int Settings::getSysType() const
{
    return sysType;
}

int Settings::getMMCType() const
{
    return mmcType;
}

int Settings::getRomSize() const
{
    return romSize;
}

int Settings::getRamSize() const
{
    return ramSize;
}

bool Settings::getCheckType() const
{
    return verify;
}
