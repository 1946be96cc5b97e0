#include "jobs/famicom_thread.h"

#include "cartridge/info_report.h"
#include "common/boards.h"
#include "devlink/devlink.h"
#include "jobs/image_file.h"
#include "jobs/user_files.h"
#include "platform/platform.h"
#include "script/script_host.h"

#include <algorithm>
#include <cstring>

void FamicomThread::run()
{
    // cancel_requested is cleared by whoever requests the job, before it
    // starts, so that a Cancel pressed at once is kept.
    position = 0;
    transfer_failure.clear();
    outcome = JobOutcome();

    // The job holds the device from its start to its end.
    bool ok = false;
    if (try_claim_device()) {
        ok = run_job();
        buffer = nullptr;
        // The device is free again before the tab hears how the job ended.
        release_device();
    } else {
        emit log(busy_line());
    }
    emit set_progress(1, 1);
    emit error(ok ? 1 : 0);
}

void FamicomThread::canceled()
{
    cancel_requested = true;
}

Say FamicomThread::say()
{
    return [this](const QString &line) { emit log(line); };
}

bool FamicomThread::run_job()
{
    const JobKindInfo &what = kind_info(kind);
    if (what.writes_file) { // a save write's file is read, not written
        const QString target = target_refusal(file_name, job_size());
        if (!target.isEmpty()) {
            emit log(target);
            return false;
        }
    }
    if (!connect_device()) {
        outcome.no_device = !device_state.held_elsewhere;
        emit log(outcome.no_device ? no_device_line() : busy_line());
        return false;
    }
    // The bootloader does not drive the cartridge bus: whatever a job read would be 0xFF.
    if (identity_starts_with("BOOT")) {
        emit log(bootloader_line());
        return false;
    }
    keep_rom_window_open();
    // The title names a dump's known-good bytes and a save's backup; a save read needs none.
    if (kind != JobKind::SaveRead &&
        read_cartridge(outcome.cartridge, say(), board->code) == InfoOutcome::unreadable)
        return false;
    // The DAT files of known-good dumps are read while the cartridge is (once
    // for as long as they stay the same), so that a dump never waits for them.
    // Their reader ends with the job, whatever it is doing.
    std::unique_ptr<DatLoading> dats;
    if (what.compares_dats)
        dats = std::make_unique<DatLoading>(QStringList{dat_folder()} + dat_folders);

    const int size = job_size();
    // Zero-filled, and aligned so that the device's reads land in it directly.
    const platform::DirectBuffer owned(size_t(std::max(size, 0)));
    if (size > 0 && !owned.data()) {
        emit log(tr("Not enough memory for a job of %1 bytes.").arg(size));
        return false;
    }
    buffer = owned.data();
    // Any other kind (a flash write, which no request starts) goes through
    // read_into_file to the script host, which refuses it; no file is left.
    return kind == JobKind::SaveWrite ? write_save() : read_into_file(size, dats.get());
}

bool FamicomThread::write_save()
{
    SaveSafety &save = outcome.save;
    const ReadSave read_save = [this](uint8_t *into) { return read_save_into(into); };
    bool written = (other_cartridge_ok || save.for_this_cartridge(file_name, outcome.cartridge, say())) &&
                   save.load(file_name, buffer, ram_size, say()) &&
                   save.back_up(read_save, outcome.cartridge, ram_size, say()) && run_script(kind);
    if (written) {
        say_hidden_save();
        if (verify || board->verify_save_writes)
            written = save.read_back(read_save, buffer, ram_size, *board, say());
    }
    // Whatever went wrong once the backup was made, the user learns where the old save is.
    if (!written && !save.backup.isEmpty())
        emit log(tr("The save the cartridge held before is kept in %1").arg(shown_name(save.backup)));
    return written;
}

void FamicomThread::say_hidden_save()
{
    const uint32_t at = board->hidden_save_at, size = board->hidden_save_size;
    if (size == 0 || uint32_t(ram_size) <= at)
        return;
    const QString where = tr("Save bytes 0x%1-0x%2 sit behind the %3's registers, where no address reaches them: ")
                              .arg(at, 0, 16)
                              .arg(at + size - 1, 0, 16)
                              .arg(QLatin1String(board->profile_name));
    emit log(where + (kind == JobKind::SaveRead ? tr("the file holds what the registers show there.")
                                       : tr("the cartridge keeps its own there.")));
}

bool FamicomThread::read_into_file(int size, DatLoading *dats)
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
    const bool dump = kind == JobKind::RomDump;
    if (!read || (dump && !read_again()))
        return false;
    const char *begins = board->image_begins;
    if (dump && begins && std::memcmp(buffer, begins, std::min(std::strlen(begins), size_t(size))) != 0) {
        emit log(tr("The dump does not begin with \"%1\", as every cartridge of the %2 board does: its slot is empty, "
                    "or its contacts are dirty. Nothing was saved.")
                     .arg(QLatin1String(begins), QLatin1String(board->profile_name)));
        return false;
    }
    if (!dump) {
        say_hidden_save();
        if (!save_file(file, size_t(size)))
            return false;
        outcome.save.saved = size;
        outcome.save.saved_crc = file.digests().crc;
        emit log(file_crc_line(file.digests().crc));
        outcome.save.flag_blank(buffer, size, say());
        return true;
    }
    DumpFindings &findings = outcome.dump;
    const size_t kept = findings.check(buffer, size_t(size), *board, dats, cancel_requested, say());
    // A Cancel after the reads (while the DAT files were waited for, say)
    // comes before the file takes its name: nothing is saved.
    if (cancel_requested) {
        emit log(cancel_failure(*this));
        return false;
    }
    if (!save_file(file, kept))
        return false;
    findings.saved(kept, file.digests(), say());
    findings.compare(outcome.cartridge, dats, cancel_requested, say());
    return true;
}

bool FamicomThread::read_again()
{
    for (int pass = 2; pass <= passes; ++pass) {
        emit log(tr("Pass %1 of %2: the cartridge read again and compared.").arg(pass).arg(passes));
        compare_with = buffer;
        differing = 0;
        first_differences.clear();
        const bool read = run_script(kind);
        compare_with = nullptr;
        if (!read)
            return false;
        if (differing == 0)
            continue;
        QStringList places;
        for (const Difference &d : first_differences)
            places << tr("0x%1 (bus 0x%2)").arg(d.offset, 0, 16).arg(d.bus, 6, 16, QLatin1Char('0'));
        emit log(tr("The reads differ in %1 bytes, first at file offsets %2: nothing was saved. Dirty contacts "
                    "give reads that differ: clean the cartridge's contacts and dump again.")
                     .arg(differing)
                     .arg(places.join(QStringLiteral(", "))));
        return false;
    }
    if (passes > 1)
        emit log(tr("All %1 reads agree.").arg(passes));
    return true;
}

void FamicomThread::filled(int end)
{
    if (image_)
        image_->filled(size_t(end));
}

bool FamicomThread::read_save_into(uint8_t *into)
{
    uint8_t *const job_buffer = buffer;
    buffer = into;
    const bool read = into && run_script(JobKind::SaveRead);
    buffer = job_buffer;
    return read;
}

bool FamicomThread::run_script(JobKind stage)
{
    position = 0;
    if (run_job_script(*this, stage))
        return true;
    if (!transfer_failure.isEmpty())
        emit log(transfer_failure);
    return false;
}

void FamicomThread::say_save_failed(const QString &why)
{
    // The file is made beside the target and takes its name only when
    // complete; where it cannot be made, the target is not written in place
    // either. Standard output takes the image at the end, in one piece.
    emit log(tr("Save file error.") + shown_name(file_name));
    if (is_standard_output(file_name))
        emit log(tr("The image could not be written to standard output: %1.").arg(why));
    else
        emit log(tr("%1: a file of that name is left as it was.").arg(why));
}

bool FamicomThread::save_file(ImageFile &file, size_t size)
{
    if (!file.commit(size)) {
        say_save_failed(file.errorString());
        return false;
    }
    emit log(tr("Save file success.") + shown_name(file_name));
    return true;
}
