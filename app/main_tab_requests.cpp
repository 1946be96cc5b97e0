// The job button handlers of the operations tab.
#include "app/console.h"
#include "app/main_tab.h"
#include "cartridge/info_report.h"
#include "cartridge/settings.h"
#include "common/boards.h"
#include "devlink/devlink.h"
#include "jobs/famicom_thread.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>

void MainTab::push_info()
{
    Profile profile = settings->profile();
    report_cartridge_info(profile, [this](const QString &line) { info(line); });
    settings->setProfile(profile);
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
    const QString script = QCoreApplication::applicationDirPath() + "/mapper/" + board.script;
    if (!QFileInfo::exists(script)) {
        info(tr("Not exists script file :"));
        info(script);
        console->appendMessage(QStringLiteral("<hr><br>"));
        return;
    }
    const QString file = kind == FamicomThread::SaveWrite
                             ? QFileDialog::getOpenFileName(this, caption, QStringLiteral("."), filter)
                             : QFileDialog::getSaveFileName(this, caption, QStringLiteral("."), filter);
    if (file.isEmpty())
        return;

    // The previous run may still be releasing its buffer after its result arrived.
    famicomThread->wait();
    if (!try_claim_device()) {
        info(tr("The device is busy with another operation."));
        return;
    }
    famicomThread->script_path = script;
    famicomThread->file_name = file;
    famicomThread->kind = kind;
    famicomThread->mmc_type = board.code;
    famicomThread->rom_size = settings->getRomSize();
    famicomThread->ram_size = settings->getRamSize();
    setEnabledButtons(false);
    famicomThread->start();
    info(started + QLatin1Char('\n') + file);
}
