// The operations tab's entries in its console's menu: what a collector asks
// of the last dump, the saves kept of this cartridge, the DATs and the devices.
#include "app/console.h"
#include "app/main_tab.h"
#include "vocabulary/vocabulary.h"
#include "devlink/devlink.h"
#include "jobs/dat_files.h"
#include "jobs/dat_name.h"
#include "jobs/famicom_thread.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>

void MainTab::fillConsoleMenu(QMenu *menu)
{
    // Taken once while the menu is built; a running worker or a claimed device turns off renaming,
    // restoring and the device list.
    const bool idle = !famicomThread->isRunning() && !device_claimed();

    const QString name = lastDumpDatName.isEmpty() ? QString() : dat_name_with_suffix(lastDumpDatName, QStringLiteral("sfc"));
    QAction *rename = menu->addAction(tr("Rename to the DAT's name"), this, [this] { renameLastDump(); });
    // With the name b.sfc, a dump still on disk as a.sfc can be renamed; one already called b.sfc,
    // or gone from disk, cannot.
    rename->setEnabled(idle && !name.isEmpty() && QFileInfo::exists(lastDump) && QFileInfo(lastDump).fileName() != name);
    if (!name.isEmpty())
        rename->setToolTip(name);

    QAction *restore = menu->addAction(tr("Restore a backed-up save..."), this, [this] { restoreBackedUpSave(); });
    // Backups are matched by cartridge title, so without one there is nothing to look for.
    restore->setEnabled(idle && !cartridgeTitle.isEmpty());

    // The DAT whose names dumps take first, remembered.
    QMenu *prefer = menu->addMenu(tr("Name dumps after"));
    const QString preferred = preferred_dat();
    QAction *none = prefer->addAction(tr("No DAT first: No-Intro-style names, then the DATs by file name"),
                                      this, [] { remember_preferred_dat(QString()); });
    none->setCheckable(true);
    // A remembered DAT that is not among the files read leaves every entry unchecked, this one
    // included.
    none->setChecked(preferred.isEmpty());
    if (datFiles) {
        for (int i = 0; i < datFiles->files.size(); ++i) {
            // The action keeps its own copy of the name, since datFiles may be replaced while the
            // menu is open.
            const QString file = datFiles->files[i];
            QAction *dat = prefer->addAction(dat_label(*datFiles, i), this, [file] { remember_preferred_dat(file); });
            dat->setCheckable(true);
            dat->setChecked(!preferred.isEmpty() && file == preferred);
        }
    }
    if (!datFiles || datFiles->files.isEmpty())
        prefer->addAction(tr("(the DAT files are listed here once Info has read them)"))->setEnabled(false);

    // Which of several devices the jobs use, as sfc-cli's --device: looked
    // for now, by reading alone, while nothing else uses the device.
    QMenu *use = menu->addMenu(tr("Use device"));
    use->setEnabled(idle);
    if (idle) {
        QAction *first = use->addAction(tr("The first found"), this, [] {
            // Looked for again from D: on, not where the last job found one.
            device_state.chosen_letter = 0;
            device_state.drive_letter = 0;
        });
        first->setCheckable(true);
        first->setChecked(device_state.chosen_letter == 0);
        for (const FoundDevice &d : find_all_devices()) {
            // Copied for the action, because the list of found devices is gone by the time an
            // entry is chosen.
            const char letter = d.letter;
            // Label and firmware go in through one arg call, so a percent sign and digit inside
            // the label is not taken for a placeholder.
            QAction *one = use->addAction(tr("%1: %2 (firmware %3)")
                                              .arg(QChar(letter))
                                              .arg(QString::fromStdString(d.label), QString::fromStdString(d.firmware)),
                                          this, [letter] { device_state.chosen_letter = letter; });
            one->setCheckable(true);
            one->setChecked(device_state.chosen_letter == letter);
        }
    }
}

void MainTab::renameLastDump()
{
    const QString name = dat_name_with_suffix(lastDumpDatName, QStringLiteral("sfc"));
    QString file = lastDump;
    // The first try passes false for replacing. Only a taken name leads to the question, and only
    // a Yes to the second try with true; No is the default, and closing the box counts as No.
    Renamed renamed = rename_as_dat_names(file, name, false, say());
    if (renamed == Renamed::taken) {
        // The name is resolved in the dump's own folder, so the question shows the full path of
        // the file that would be replaced.
        const QString there = QFileInfo(lastDump).dir().absoluteFilePath(name);
        if (QMessageBox::question(this, tr("Rename to the DAT's name"),
                                  tr("%1 is there already.\n\nReplace it with the dump?").arg(there),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
            info(tr("%1 is there already: the dump keeps its name.").arg(shown_name(there)));
            return;
        }
        renamed = rename_as_dat_names(file, name, true, say());
    }
    // Until the rename is done lastDump keeps the old path, so a declined or failed one can be
    // tried again from the menu.
    if (renamed == Renamed::done)
        lastDump = file;
}
