#include "jobs/job_request.h"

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

// Why the order cannot run on its board, in one line; "" when it can.
QString job_refusal(const JobOrder &order)
{
    const BoardInfo *board = order.board;
    if (!board)
        return tr("No board has that code.");
    // A kind that moves nothing (a flash write) has no reach to keep to: the script host refuses it.
    if (!kind_info(order.kind).size)
        return {};
    const bool rom = order.kind == JobKind::RomDump;
    const int size = order.job_size();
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

} // namespace

bool admit_job(JobOrder &order, const Say &say)
{
    // Read as another board, such a cartridge would give a wrong image or save without a word.
    if (order.chip.unsupported()) {
        say(tr("This cartridge has a %1: its board is not supported, nothing was read.")
                .arg(QString::fromStdString(order.chip.name())));
        return false;
    }
    const QString refusal = job_refusal(order);
    if (!refusal.isEmpty()) {
        say(refusal);
        return false;
    }
    if (order.script_path.isEmpty())
        order.script_path = mapper_script(QLatin1String(order.board->script));
    if (order.script_path.isEmpty()) {
        say(tr("Not exists script file :"));
        say(mapper_script_places(QLatin1String(order.board->script)).join(QLatin1Char('\n')));
        say(QLatin1String(console_rule));
        return false;
    }
    // Asked before the file is: the job could not have the device.
    if (device_claimed()) {
        say(busy_line());
        return false;
    }
    return true;
}

bool start_job(FamicomThread &worker, JobOrder order, const Say &say)
{
    if (!admit_job(order, say))
        return false;
    // The previous run may still be releasing its buffer after its result arrived.
    worker.wait();
    worker.cancel_requested = false;
    worker.order() = order;
    worker.start();
    say(tr(kind_info(order.kind).request_line) + QLatin1Char('\n') + shown_name(order.file_name));
    return true;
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
