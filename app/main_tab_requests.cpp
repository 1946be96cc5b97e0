// The job button handlers of the operations tab.
#include "app/console.h"
#include "app/main_tab.h"
#include "cartridge/info_report.h"
#include "cartridge/settings.h"
#include "common/boards.h"
#include "devlink/devlink.h"
#include "jobs/dat_files.h"
#include "jobs/famicom_thread.h"
#include "jobs/job_request.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

namespace {

// What the dumps of this run are checked against, said once.
void say_dat_files(const QString &folder, const DatFiles &dats, const std::function<void(const QString &)> &say)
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
    for (const QString &problem : dats.problems)
        say(problem);
}

} // namespace

void MainTab::push_info()
{
    if (!datFilesTold) {
        datFilesTold = true;
        // Read on a thread of its own, however large the folder: its line
        // comes once it is read, and the window goes on meanwhile.
        const QString folder = dat_folder();
        datLoading = std::make_unique<DatLoading>(QStringList{folder}, [this, folder](std::shared_ptr<const DatFiles> dats) {
            QMetaObject::invokeMethod(
                this, [this, folder, dats] { say_dat_files(folder, *dats, [this](const QString &line) { info(line); }); },
                Qt::QueuedConnection);
        });
    }
    Profile profile = settings->profile();
    const InfoOutcome found = report_cartridge_info(profile, [this](const QString &line) { info(line); });
    settings->setProfile(profile);
    cartridgeTitle = found.result == InfoOutcome::identified ? file_title(found.cartridge) : QString();
}

void MainTab::push_read_rom()
{
    request_job(FamicomThread::RomDump, tr("Read ROM to..."), tr("SFC/SNES Rom (*.sfc)"));
}

void MainTab::push_read_ram()
{
    request_job(FamicomThread::SaveRead, tr("Read save to..."), tr("SFC/SNES save (*.sav *.srm)"));
}

void MainTab::push_write_flash()
{
    info(tr("Not enabled in this client"));
}

void MainTab::push_write_ram()
{
    request_job(FamicomThread::SaveWrite, tr("Get Save File."), tr("SFC/SNES Save (*.sav *.srm)"));
}

void MainTab::request_job(int kind, const QString &caption, const QString &filter)
{
    JobOrder order;
    order.kind = kind;
    order.board = find_board(settings->getMMCType());
    order.rom_size = settings->getRomSize();
    order.ram_size = settings->getRamSize();
    order.verify = settings->getCheckType();
    order.passes = settings->dumpPasses();
    order.chip = settings->profile().chip;
    const auto say = [this](const QString &line) { info(line); };
    const QString script = job_script(order, say);
    if (script.isEmpty())
        return;
    // The dialog opens in the folder last used for this kind of file, else the
    // working folder; a file to save is named after the cartridge Info found.
    QSettings remembered;
    const QString key = kind == FamicomThread::RomDump ? QStringLiteral("folders/rom") : QStringLiteral("folders/save");
    const QString folder = remembered.value(key, QStringLiteral(".")).toString();
    const QString suggested = cartridgeTitle.isEmpty() ? folder
                              : folder + "/" + cartridgeTitle + (kind == FamicomThread::RomDump ? ".sfc" : ".srm");
    const QString file = kind == FamicomThread::SaveWrite
                             ? QFileDialog::getOpenFileName(this, caption, folder, filter)
                             : QFileDialog::getSaveFileName(this, caption, suggested, filter);
    if (file.isEmpty())
        return;
    remembered.setValue(key, QFileInfo(file).absolutePath());

    order.file = file;
    setEnabledButtons(false);
    start_job(*famicomThread, order, script, say);
}
