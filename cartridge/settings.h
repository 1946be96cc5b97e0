// The cartridge profile panel: shows and edits one Profile. The user sets it
// with the drop-down lists; the Info report's profile is shown with
// setProfile; the job requests read it.
#pragma once

#include "cartridge/profile.h"

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

class Settings : public QGroupBox {
    Q_OBJECT

public:
    explicit Settings(QWidget *parent = nullptr);

    // Select the first row holding the value and store it; a value no row
    // holds changes nothing.
    void setMMCType(int type);
    void setRomSize(int size);
    void setRamSize(int size);
    // Refills the MMC, ROM and RAM lists and selects their first rows. Every
    // system type has the same lists, so the argument is not consulted.
    void initItems(int type);

    const Profile &profile() const { return profile_; }
    // Shows the profile: each list the row holding its value (a value no row
    // holds leaves that list as it was), and the verify box.
    void setProfile(const Profile &profile);

    QComboBox *sysTypeBox;
    QComboBox *mmcTypeBox;
    QComboBox *romSizeBox;
    QComboBox *ramSizeBox;
    // Read a save back after writing it: ticked unless the user unticked it
    // (QSettings "save/verify_writes").
    QCheckBox *verifyBox;
    // Read a dump twice and compare: a preference of the user's, kept between
    // runs (QSettings "dump/read_twice"), not part of the cartridge's profile.
    QCheckBox *readTwiceBox;
    QLabel *sysTypeLabel;
    QLabel *mmcTypeLabel;
    QLabel *romSizeLabel;
    QLabel *ramSizeLabel;

public slots:
    void setSysType(int type);
    void setItem2(int index);
    void setItem1(int index);
    void setItem3(int index);
    void setCheck(int index);
    int getSysType() const;
    int getMMCType() const;
    int getRomSize() const;
    int getRamSize() const;
    bool getCheckType() const;
    // How many times a dump reads the cartridge: 2 with the box ticked, else 1.
    int dumpPasses() const;

private:
    // Each value equals the value of the row shown in its list, however it was chosen.
    Profile profile_;

    QVBoxLayout *labelsLayout;
    QVBoxLayout *listsLayout;
    QVBoxLayout *checkLayout;
    QHBoxLayout *rowLayout;
    QVBoxLayout *outerLayout;
};
