// The job button handlers of the operations tab.
#include "app/console.h"
#include "app/job_view.h"
#include "app/main_tab.h"
#include "cartridge/info_report.h"
#include "cartridge/settings.h"
#include "common/boards.h"
#include "jobs/dat_files.h"
#include "jobs/dat_name.h"
#include "jobs/famicom_thread.h"
#include "jobs/job_log.h"
#include "jobs/job_request.h"
#include "jobs/save_backups.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>

namespace {

// What the dumps of this run are checked against, said once.
void say_dat_files(const QString &folder, const DatFiles &dats, const Say &say)
{
    if (dats.names.isEmpty() && dats.problems.isEmpty())
        say(MainTab::tr("No DAT files of known-good dumps: put them (logiqx XML, clrmamepro, or zipped) in %1, and "
                        "every dump is checked against them. Right-click here to open the folder.")
                .arg(QDir::toNativeSeparators(folder)));
    else
        say(MainTab::tr("Known-good dumps loaded: %1 (from %2 DAT files in %3).")
                .arg(dats.entries.size())
                .arg(dats.names.size())
                .arg(QDir::toNativeSeparators(folder)));
    for (const QString &problem : problem_lines(dats))
        say(problem);
}

// Where a file dialog opens before the user has chosen a folder for that
// kind of file: the user's documents, else the home folder; never the
// working folder, which for a program started from a menu says nothing.
QString first_folder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

} // namespace

void MainTab::push_info()
{
    // Read on a thread of its own, however large the folder, at every Info
    // (once for as long as the files stay the same): its line comes once a
    // run, when they are first read, and the window goes on meanwhile.
    // The reader only says that it is done; the files are taken from it on
    // this thread, under its lock.
    datLoading = std::make_unique<DatLoading>(QStringList{dat_folder()}, [this](std::shared_ptr<const DatFiles>) {
        QMetaObject::invokeMethod(this, "datFilesRead", Qt::QueuedConnection);
    });
    log_window_job(tr("Info"), QString());
    Profile profile = settings->profile();
    const InfoOutcome found = report_cartridge_info(profile, say());
    settings->setProfile(profile);
    cartridge = found.result == InfoOutcome::identified ? found.cartridge : CartInfo();
    cartridgeTitle = found.result == InfoOutcome::identified ? file_title(found.cartridge) : QString();
}

void MainTab::datFilesRead()
{
    // Nothing when a later Info's reader took its place before it was done.
    const std::shared_ptr<const DatFiles> dats = datLoading ? datLoading->wait(std::chrono::milliseconds(0)) : nullptr;
    if (!dats)
        return;
    datFiles = dats;
    if (!datFilesTold)
        say_dat_files(dat_folder(), *dats, say());
    datFilesTold = true;
}

void MainTab::push_read_rom()
{
    request_job(JobKind::RomDump, tr("Read ROM to..."), tr("SFC/SNES Rom (*.sfc)"));
}

void MainTab::push_read_ram()
{
    request_job(JobKind::SaveRead, tr("Read save to..."), tr("SFC/SNES save (*.sav *.srm)"));
}

void MainTab::push_write_flash()
{
    info(tr("Not enabled in this client"));
}

void MainTab::push_write_ram()
{
    request_job(JobKind::SaveWrite, tr("Get Save File."), tr("SFC/SNES Save (*.sav *.srm)"));
}

QString MainTab::datNameOfCartridge() const
{
    // The title table gives the cartridge's known dump: its CRC and size,
    // which DAT entries of that size name (a SHA-1 is not known before the dump).
    if (!cartridge.headerCrc || !datFiles)
        return QString();
    std::vector<const DatEntry *> same;
    for (const SameCrc &e : entries_with_crc(*datFiles, cartridge.romCrc, cartridge.romSize, [] { return QByteArray(); }))
        if (!e.size_differs && !e.crc_only)
            same.push_back(e.entry);
    const DatEntry *named = naming_entry(*datFiles, same, preferred_dat());
    const QString name = named ? dat_name_with_suffix(named->file, QStringLiteral("sfc")) : QString();
    return plain_file_name(name) ? name : QString();
}

Say MainTab::say()
{
    return [this](const QString &line) { info(line); };
}

bool MainTab::prepare_order(JobKind kind, JobOrder &order)
{
    order.kind = kind;
    order.board = find_board(settings->getMMCType());
    order.rom_size = settings->getRomSize();
    order.ram_size = settings->getRamSize();
    order.verify = settings->getCheckType();
    order.passes = settings->dumpPasses();
    order.chip = settings->profile().chip;
    // A request refused before it starts is logged as its job.
    log_window_job(tr(kind_info(kind).button), cartridgeTitle);
    const bool admitted = admit_job(order, say());
    if (!admitted)
        end_logged_job();
    return admitted;
}

void MainTab::start_order(const JobOrder &order)
{
    log_window_job(tr("%1: %2").arg(tr(kind_info(order.kind).button), shown_name(order.file_name)), cartridgeTitle);
    setEnabledButtons(false);
    // Refused only if the device was taken while the file was chosen.
    if (!start_job(*famicomThread, order, say())) {
        end_logged_job();
        setEnabledButtons(true);
    }
}

bool MainTab::otherCartridgeAllowed(const QString &file, JobOrder &order)
{
    const QString of = backup_title(file);
    if (of.isEmpty() || of == cartridgeTitle)
        return true;
    const QString text =
        cartridgeTitle.isEmpty()
            ? tr("%1 is a backup of the save of %2, and the cartridge has not been identified (press Info).\n\n"
                 "Write it into the cartridge all the same?")
                  .arg(QFileInfo(file).fileName(), of)
            : tr("%1 is a backup of the save of %2, and the cartridge is %3.\n\nWrite it into this cartridge all the "
                 "same?")
                  .arg(QFileInfo(file).fileName(), of, cartridgeTitle);
    if (QMessageBox::question(this, tr("A save of another cartridge"), text, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return false;
    order.other_cartridge_ok = true;
    return true;
}

void MainTab::request_job(JobKind kind, const QString &caption, const QString &filter)
{
    JobOrder order;
    if (!prepare_order(kind, order))
        return;
    // The dialog opens in the folder last used for this kind of file, else the
    // user's documents; a file to save is named after the cartridge Info
    // found, as its DAT names it where one does.
    QSettings remembered;
    const QString key = kind == JobKind::RomDump ? QStringLiteral("folders/rom") : QStringLiteral("folders/save");
    const QString folder = remembered.value(key, first_folder()).toString();
    const QString dat_name = kind == JobKind::RomDump ? datNameOfCartridge() : QString();
    const QString suggested = !dat_name.isEmpty()     ? folder + "/" + dat_name
                              : cartridgeTitle.isEmpty() ? folder
                                                         : folder + "/" + cartridgeTitle +
                                                               (kind == JobKind::RomDump ? ".sfc" : ".srm");
    const QString file = kind == JobKind::SaveWrite
                             ? QFileDialog::getOpenFileName(this, caption, folder, filter)
                             : QFileDialog::getSaveFileName(this, caption, suggested, filter);
    if (file.isEmpty() || (kind == JobKind::SaveWrite && !otherCartridgeAllowed(file, order))) {
        end_logged_job();
        return;
    }
    remembered.setValue(key, QFileInfo(file).absolutePath());
    order.file_name = file;
    start_order(order);
}

void MainTab::restoreBackedUpSave()
{
    std::vector<SaveBackup> backups = list_backups(cartridgeTitle);
    backups.erase(std::remove_if(backups.begin(), backups.end(),
                                 [this](const SaveBackup &b) { return b.title != cartridgeTitle; }),
                  backups.end());
    if (backups.empty()) {
        info(tr("No save of %1 was backed up in %2.").arg(cartridgeTitle, QDir::toNativeSeparators(backup_folder())));
        return;
    }
    JobOrder order;
    if (!prepare_order(JobKind::SaveWrite, order))
        return;
    QStringList items;
    for (auto b = backups.rbegin(); b != backups.rend(); ++b)
        items << tr("%1   %2 bytes   CRC 0x%3")
                     .arg(b->time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                     .arg(b->size)
                     .arg(b->crc, 8, 16, QLatin1Char('0'));
    bool chosen = false;
    const QString item = QInputDialog::getItem(
        this, tr("Restore a backed-up save"),
        tr("The saves of %1 kept before a write replaced them, newest first.\nThe one chosen is written into the "
           "cartridge; the save it holds now is kept first.")
            .arg(cartridgeTitle),
        items, 0, false, &chosen);
    if (!chosen) {
        end_logged_job();
        return;
    }
    order.file_name = backups[size_t(backups.size() - 1 - items.indexOf(item))].file;
    start_order(order);
}
