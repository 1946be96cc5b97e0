// The job button handlers of the operations tab.
#include "app/console.h"
#include "app/main_tab.h"
#include "cartridge/info_report.h"
#include "cartridge/settings.h"
#include "common/boards.h"
#include "devlink/devlink.h"
#include "jobs/famicom_thread.h"
#include "jobs/mapper_scripts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

void MainTab::push_info()
{
    Profile profile = settings->profile();
    const InfoOutcome found = report_cartridge_info(profile, [this](const QString &line) { info(line); });
    settings->setProfile(profile);
    cartridgeTitle = found.result == InfoOutcome::identified ? file_title(found.cartridge) : QString();
}

void MainTab::push_read_rom()
{
    request_job(FamicomThread::RomDump, tr("Read ROM to..."), tr("SFC/SNES Rom (*.sfc)"),
                tr("Reading data from ROM to file:"));
}

void MainTab::push_read_ram()
{
    request_job(FamicomThread::SaveRead, tr("Read save to..."), tr("SFC/SNES save (*.sav *.srm)"),
                tr("Reading data from save to file:"));
}

void MainTab::push_write_flash()
{
    info(tr("Not enabled in this client"));
}

void MainTab::push_write_ram()
{
    request_job(FamicomThread::SaveWrite, tr("Get Save File."), tr("SFC/SNES Save (*.sav *.srm)"),
                tr("Writing save to cartridge from file:"));
}

void MainTab::request_job(int kind, const QString &caption, const QString &filter, const QString &started)
{
    // The profile holds only codes of the board table.
    const BoardInfo &board = *find_board(settings->getMMCType());
    const QString script = mapper_script(board.script);
    if (script.isEmpty()) {
        info(tr("Not exists script file :"));
        info(mapper_script_places(board.script).join(QLatin1Char('\n')));
        console->appendMessage(QLatin1String(console_rule));
        return;
    }
    // Asked before the file is: the job could not have the device.
    if (device_claimed()) {
        info(tr("The device is busy with another operation."));
        return;
    }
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

    // The previous run may still be releasing its buffer after its result arrived.
    famicomThread->wait();
    famicomThread->cancel_requested = false;
    famicomThread->script_path = script;
    famicomThread->file_name = file;
    famicomThread->kind = kind;
    famicomThread->mmc_type = board.code;
    famicomThread->rom_size = settings->getRomSize();
    famicomThread->ram_size = settings->getRamSize();
    famicomThread->verify = settings->getCheckType();
    setEnabledButtons(false);
    famicomThread->start();
    info(started + QLatin1Char('\n') + file);
}
