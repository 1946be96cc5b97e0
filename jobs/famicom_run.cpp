#include "jobs/famicom_thread.h"

#include "common/boards.h"
#include "common/crc32.h"
#include "devlink/devlink.h"
#include "platform/platform.h"
#include "script/script_host.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

void FamicomThread::run()
{
    cancel_requested = false;
    position = 0;
    transfer_failure.clear();

    const bool ok = run_job();
    buffer = nullptr;
    // The device is free again before the tab hears how the job ended.
    release_device();
    emit set_progress(1, 1);
    emit error(ok ? 1 : 0);
}

bool FamicomThread::run_job()
{
    if (!within_reach())
        return false;
    if (!connect_device()) {
        emit log(tr("Initialize device error."));
        return false;
    }

    const int size = job_size();
    // Zero-filled, and aligned so that the device's reads land in it directly.
    const platform::DirectBuffer owned(size_t(std::max(size, 0)));
    if (size > 0 && !owned.data()) {
        emit log(tr("Not enough memory for a job of %1 bytes.").arg(size));
        return false;
    }
    buffer = owned.data();

    if (kind == SaveWrite && !load_save_file())
        return false;

    if (!run_job_script(*this)) {
        if (!transfer_failure.isEmpty())
            emit log(transfer_failure);
        return false;
    }
    if (kind == SaveWrite)
        return true;
    return save_buffer(size);
}

bool FamicomThread::within_reach()
{
    const BoardInfo *board = find_board(mmc_type);
    if (!board) {
        emit log(tr("No board has the code %1.").arg(mmc_type));
        return false;
    }
    const bool rom = kind == RomDump;
    const uint32_t reach = rom ? board->rom_reach : board->sram_reach;
    if (job_size() < 0 || uint32_t(job_size()) > reach) {
        // Beyond its reach a board shows mirrors or open bus, never the cartridge.
        emit log(tr("The %1 board reaches %2KB of %3; the profile asks for %4KB.")
                     .arg(QLatin1String(board->profile_name))
                     .arg(reach / 1024)
                     .arg(rom ? tr("ROM") : tr("save RAM"))
                     .arg(job_size() / 1024));
        return false;
    }
    return true;
}

bool FamicomThread::load_save_file()
{
    QFile file(file_name);
    const bool opened = file.open(QIODevice::ReadOnly);
    emit log(tr("Read file :") + file_name);
    if (!opened) {
        emit log(tr("Open File error."));
        return false;
    }
    // A longer file is fine: only its first ram_size bytes are written.
    if (file.read(reinterpret_cast<char *>(buffer), ram_size) != ram_size) {
        emit log(tr("Read File error."));
        return false;
    }
    emit log(tr("Read ") + QString::number(ram_size) + tr(" Bytes"));
    return true;
}

bool FamicomThread::save_buffer(int size)
{
    // Written beside the target and renamed over it only when complete, so a
    // failure never destroys an existing file.
    QSaveFile file(file_name);
    if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char *>(buffer), size) != size ||
        !file.commit()) {
        emit log(tr("Save file error.") + file_name);
        return false;
    }
    emit log(tr("Save file success.") + file_name);
    emit log(tr("File CRC: 0x") + QString::number(crc32_buffer(buffer, size_t(size)), 16));
    return true;
}
