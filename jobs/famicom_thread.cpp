#include "jobs/famicom_thread.h"

#include "common/boards.h"
#include "jobs/dat_files.h"
#include "jobs/image_check.h"
#include "jobs/image_file.h"
#include "jobs/user_files.h"
#include "devlink/devlink.h"
#include "platform/platform.h"
#include "script/script_host.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>

void FamicomThread::run()
{
    // cancel_requested is cleared by whoever requests the job, before it
    // starts, so that a Cancel pressed at once is kept.
    position = 0;
    transfer_failure.clear();
    no_device = false;
    findings = Findings();
    backup.clear();

    // The job holds the device from its start to its end.
    bool ok = false;
    if (try_claim_device()) {
        ok = run_job();
        buffer = nullptr;
        // The device is free again before the tab hears how the job ended.
        release_device();
    } else {
        emit log(tr("The device is busy with another operation."));
    }
    emit set_progress(1, 1);
    emit error(ok ? 1 : 0);
}

void FamicomThread::canceled()
{
    cancel_requested = true;
}

bool FamicomThread::run_job()
{
    if (!within_reach() || !target_allowed())
        return false;
    if (!connect_device()) {
        no_device = !device_state.held_elsewhere;
        emit log(no_device ? tr("Initialize device error.") : tr("The device is busy with another operation."));
        return false;
    }
    // The bootloader does not drive the cartridge bus: whatever a job read would be 0xFF.
    if (identity_starts_with("BOOT")) {
        emit log(tr("Device in bootloader mode.\nPlease reinsert usb cable."));
        return false;
    }
    keep_rom_window_open();
    // The title names a dump's known-good bytes and a save's backup; a save read needs none.
    if (kind != SaveRead && !identify())
        return false;
    // The DAT files of known-good dumps are read while the cartridge is (once
    // for as long as they stay the same), so that a dump never waits for them.
    std::future<std::shared_ptr<const DatFiles>> dats;
    if (kind == RomDump)
        dats = load_dat_files_in_background(QStringList{dat_folder()} + extra_dat_folders);

    const int size = job_size();
    // Zero-filled, and aligned so that the device's reads land in it directly.
    const platform::DirectBuffer owned(size_t(std::max(size, 0)));
    if (size > 0 && !owned.data()) {
        emit log(tr("Not enough memory for a job of %1 bytes.").arg(size));
        return false;
    }
    buffer = owned.data();

    if (kind == SaveWrite) {
        const bool written = load_save_file() && back_up_save() && run_script(kind) &&
                             (!(verify || find_board(mmc_type)->verify_save_writes) || read_back_save());
        // Whatever went wrong once the backup was made, the user learns where the old save is.
        if (!written && !backup.isEmpty())
            emit log(tr("The save the cartridge held before is kept in %1").arg(backup));
        return written;
    }
    return read_into_file(size, dats);
}

bool FamicomThread::read_into_file(int size, std::future<std::shared_ptr<const DatFiles>> &dats)
{
    // The file is made before the first read, so that a file that cannot be
    // written is reported at once, not after the whole cartridge has been read.
    ImageFile file(file_name, buffer);
    if (!file.open()) {
        say_save_failed(file.errorString());
        return false;
    }
    image_ = &file;
    const bool read = run_script(kind);
    image_ = nullptr;
    if (!read)
        return false;
    if (kind == RomDump)
        return finish_dump(file, size, dats);
    if (!save_file(file, size_t(size)))
        return false;
    flag_blank_save();
    return true;
}

void FamicomThread::flag_blank_save()
{
    const uint8_t first = buffer[0];
    if (std::any_of(buffer, buffer + ram_size, [first](uint8_t b) { return b != first; }) ||
        (first != 0x00 && first != 0xFF))
        return;
    // Kept, as a save never written may be blank; but open bus reads so too.
    emit log(tr("The save reads as all 0x%1: the board or the RAM size may be wrong.")
                 .arg(QLatin1String(first ? "FF" : "00")));
    findings.blank_save = true;
}

void FamicomThread::filled(int end)
{
    if (image_)
        image_->filled(size_t(end));
}

bool FamicomThread::finish_dump(ImageFile &file, int size, std::future<std::shared_ptr<const DatFiles>> &dats)
{
    const ImageCheck check = check_image(buffer, size_t(size), *find_board(mmc_type));
    if (check.trimmed)
        emit log(tr("Overdump: the image repeats past %1KB, where its checksum matches the header: saved at %1KB.")
                     .arg(check.size / 1024));
    if (!check.has_header)
        emit log(tr("Checksum: the image ends before the header at 0x%1.")
                     .arg(find_board(mmc_type)->header_offset, 0, 16));
    else if (check.checksum_ok())
        emit log(tr("Checksum: OK (0x%1)").arg(check.computed, 4, 16, QLatin1Char('0')));
    else
        emit log(tr("Checksum: MISMATCH (computed 0x%1, header 0x%2, complement 0x%3)")
                     .arg(check.computed, 4, 16, QLatin1Char('0'))
                     .arg(check.checksum, 4, 16, QLatin1Char('0'))
                     .arg(check.complement, 4, 16, QLatin1Char('0')));
    findings.checksum_ok = check.checksum_ok();
    if (!save_file(file, check.size))
        return false;
    compare_with_known_dumps(check.size, dats);
    return true;
}

void FamicomThread::compare_with_known_dumps(size_t size, std::future<std::shared_ptr<const DatFiles>> &loading)
{
    if (cartridge.headerCrc != 0) { // identified by a row of the title table
        if (findings.crc == cartridge.romCrc) {
            emit log(tr("Verified: %1 (title table)").arg(cartridge.title));
            findings.verified = true;
        } else {
            emit log(tr("CRC differs from the known dump of %1 (0x%2).")
                         .arg(cartridge.title)
                         .arg(cartridge.romCrc, 8, 16, QLatin1Char('0')));
            findings.known_dump_differs = true;
        }
    }
    // Read while the cartridge was; a folder that still holds the reader back is not waited for long.
    if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        emit log(tr("The DAT files took too long to read: the dump is not compared with them."));
        return;
    }
    const std::shared_ptr<const DatFiles> loaded = loading.get();
    const DatFiles &dats = *loaded;
    for (const QString &problem : dats.problems)
        emit log(problem);
    if (dats.names.isEmpty())
        return;
    const auto sha1 = [&] {
        return QCryptographicHash::hash(QByteArray::fromRawData(reinterpret_cast<const char *>(buffer), int(size)),
                                        QCryptographicHash::Sha1);
    };
    const std::vector<const DatEntry *> found = matching_entries(dats, findings.crc, quint32(size), sha1);
    QStringList said; // a game a DAT lists many times is named once
    for (const DatEntry *entry : found) {
        const QString line = tr("Verified: %1 (%2)").arg(entry->game, dats.names[entry->dat]);
        if (!said.contains(line))
            emit log(line);
        said << line;
    }
    if (found.empty())
        emit log(tr("Not in the loaded DAT files."));
    findings.verified = findings.verified || !found.empty();
}

bool FamicomThread::read_save_into(uint8_t *into)
{
    uint8_t *const job_buffer = buffer;
    buffer = into;
    const bool read = into && run_script(SaveRead);
    buffer = job_buffer;
    return read;
}

bool FamicomThread::read_back_save()
{
    const platform::DirectBuffer back{size_t(ram_size)};
    const uint8_t *const written = buffer;
    if (!read_save_into(back.data())) {
        emit log(tr("The save was written, but could not be read back to verify it."));
        return false;
    }
    int first = -1, differ = 0;
    for (int i = 0; i < ram_size; ++i) {
        if (back.data()[i] != written[i]) {
            if (first < 0)
                first = i;
            ++differ;
        }
    }
    if (differ == 0) {
        emit log(tr("The save reads back as written."));
        return true;
    }
    emit log(tr("The save reads back differently from save offset 0x%1 on: %2 of %3 bytes differ.")
                 .arg(first, 0, 16)
                 .arg(differ)
                 .arg(ram_size));
    return false;
}

bool FamicomThread::identify()
{
    uint8_t area[header_area_size] = {};
    if (bus_transport.cpu_read(header_area_address, area, header_area_size) != int32_t(header_area_size)) {
        emit log(tr("Read ROM error."));
        return false;
    }
    cartridge = CartInfo();
    identifyCartridge(area, cartridge);
    return true;
}

bool FamicomThread::run_script(int stage)
{
    position = 0;
    if (run_job_script(*this, stage))
        return true;
    if (!transfer_failure.isEmpty())
        emit log(transfer_failure);
    return false;
}

bool FamicomThread::back_up_save()
{
    backup.clear();
    const platform::DirectBuffer copy{size_t(ram_size)};
    if (!read_save_into(copy.data())) {
        emit log(tr("The cartridge's save could not be read for a backup: nothing was written to the cartridge."));
        return false;
    }

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/saves";
    const QString stem = folder + "/" + file_title(cartridge) + " " +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HHmmss"));
    QString path = stem + ".srm";
    for (int n = 2; QFile::exists(path); ++n)
        path = stem + QStringLiteral(" (%1).srm").arg(n);
    // QSaveFile flushes the file to disk before it takes its name.
    QSaveFile file(path);
    const bool folder_made = QDir().mkpath(folder);
    if (!folder_made || !file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char *>(copy.data()), ram_size) != ram_size || !file.commit()) {
        emit log(tr("The cartridge's save could not be backed up to %1 (%2): nothing was written to the cartridge.")
                     .arg(path, folder_made ? file.errorString() : tr("its folder cannot be made")));
        return false;
    }
    backup = path;
    emit log(tr("The cartridge's save is backed up in %1").arg(path));
    return true;
}

bool FamicomThread::within_reach()
{
    const BoardInfo *board = find_board(mmc_type);
    if (!board) {
        emit log(tr("No board has the code %1.").arg(mmc_type));
        return false;
    }
    const bool rom = kind == RomDump;
    if (!rom && ram_size == 0) {
        emit log(tr("This cartridge has no save RAM."));
        return false;
    }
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

bool FamicomThread::target_allowed()
{
    if (kind == SaveWrite)
        return true; // the save file is read, not written
    const QString refusal = target_refusal(file_name, job_size());
    if (!refusal.isEmpty())
        emit log(refusal);
    return refusal.isEmpty();
}

void FamicomThread::say_save_failed(const QString &why)
{
    // The file is made beside the target and takes its name only when
    // complete; where it cannot be made, the target is not written in place either.
    emit log(tr("Save file error.") + file_name);
    emit log(tr("%1: a file of that name is left as it was.").arg(why));
}

bool FamicomThread::load_save_file()
{
    QFile file(file_name);
    QString why;
    const bool opened = open_regular_file(file, &why);
    emit log(tr("Read file :") + file_name);
    if (!opened) {
        emit log(tr("Open File error."));
        emit log(why);
        return false;
    }
    const qint64 held = file.size();
    if (file.read(reinterpret_cast<char *>(buffer), ram_size) != ram_size) {
        emit log(tr("Read File error."));
        emit log(tr("The file holds %1 bytes; the save RAM is %2 bytes.").arg(held).arg(ram_size));
        return false;
    }
    emit log(tr("Read ") + QString::number(ram_size) + tr(" Bytes"));
    // A longer file is fine: only its first ram_size bytes are written.
    if (held > ram_size)
        emit log(tr("The file holds %1 bytes: its last %2 are left out.").arg(held).arg(held - ram_size));
    return true;
}

bool FamicomThread::save_file(ImageFile &file, size_t size)
{
    if (!file.commit(size)) {
        say_save_failed(file.errorString());
        return false;
    }
    findings.saved_size = uint32_t(size);
    findings.crc = file.crc();
    emit log(tr("Save file success.") + file_name);
    emit log(tr("File CRC: 0x") + QString::number(findings.crc, 16));
    return true;
}
