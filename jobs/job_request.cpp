#include "jobs/job_request.h"

#include "cartridge/info_report.h"
#include "common/boards.h"
#include "common/size_text.h"
#include "devlink/devlink.h"
#include "jobs/famicom_thread.h"
#include "jobs/mapper_scripts.h"
#include "jobs/update_thread.h"

#include <QCoreApplication>

namespace {

// The requests are the operations tab's, and speak in its words.
QString tr(const char *text)
{
    return QCoreApplication::translate("MainTab", text);
}

const char *started_line(int kind)
{
    switch (kind) {
    case JobRecord::RomDump:
        return "Reading data from ROM to file:";
    case JobRecord::SaveRead:
        return "Reading data from save to file:";
    default:
        return "Writing save to cartridge from file:";
    }
}

} // namespace

QString job_refusal(int kind, const BoardInfo *board, int rom_size, int ram_size)
{
    if (!board)
        return tr("No board has that code.");
    const bool rom = kind == JobRecord::RomDump;
    const int size = rom ? rom_size : ram_size;
    if (!rom && board->no_save)
        return tr(board->no_save);
    if (!rom && size == 0)
        return tr("This cartridge has no save RAM.");
    const uint32_t reach = rom ? board->rom_reach : board->sram_reach;
    if (reach == 0)
        return tr("The %1 board has no save RAM.").arg(QLatin1String(board->profile_name));
    if (size < 0 || uint32_t(size) > reach)
        // Beyond its reach a board shows mirrors or open bus, never the cartridge.
        return tr("The %1 board reaches %2 of %3; the profile asks for %4.")
            .arg(QLatin1String(board->profile_name))
            .arg(QString::fromStdString(size_words(reach, rom)))
            .arg(rom ? tr("ROM") : tr("save RAM"))
            .arg(QString::fromStdString(size_words(uint32_t(size), rom)));
    return {};
}

QString no_device_line()
{
    return tr("Initialize device error.");
}

QString job_script(const JobOrder &order, const Say &say)
{
    // Read as another board, such a cartridge would give a wrong image or save without a word.
    if (order.chip.unsupported()) {
        say(tr("This cartridge has a %1: its board is not supported, nothing was read.")
                .arg(QString::fromStdString(order.chip.name())));
        return {};
    }
    const QString refusal = job_refusal(order.kind, order.board, order.rom_size, order.ram_size);
    if (!refusal.isEmpty()) {
        say(refusal);
        return {};
    }
    const QString script = mapper_script(QLatin1String(order.board->script));
    if (script.isEmpty()) {
        say(tr("Not exists script file :"));
        say(mapper_script_places(QLatin1String(order.board->script)).join(QLatin1Char('\n')));
        say(QLatin1String(console_rule));
        return {};
    }
    // Asked before the file is: the job could not have the device.
    if (device_claimed()) {
        say(busy_line());
        return {};
    }
    return script;
}

void start_job(FamicomThread &worker, const JobOrder &order, const QString &script, const Say &say)
{
    // The previous run may still be releasing its buffer after its result arrived.
    worker.wait();
    worker.cancel_requested = false;
    worker.script_path = script;
    worker.file_name = order.file;
    worker.kind = order.kind;
    worker.mmc_type = order.board->code;
    worker.rom_size = order.rom_size;
    worker.ram_size = order.ram_size;
    worker.verify = order.verify;
    worker.extra_dat_folders = order.dat_folders;
    worker.passes = order.passes;
    worker.other_cartridge_ok = order.other_cartridge_ok;
    worker.start();
    say(tr(started_line(order.kind)) + QLatin1Char('\n') + shown_name(order.file));
}

bool start_update(UpdateThread &worker, const Say &say)
{
    if (device_claimed()) {
        say(busy_line());
        return false;
    }
    // A run whose result has arrived may still be returning.
    worker.wait();
    worker.start();
    say(QCoreApplication::translate("FirmwareUpdateTab", "Starting update firmware , pelase wait..."));
    return true;
}
