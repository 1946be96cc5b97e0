#include "script/natives.h"
#include "script/job_record.h"
#include "script/script_host.h"

#include "devlink/devlink.h"
#include "platform/platform.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

namespace {

// Largest read a script may ask for at once: the largest ROM of the profile.
constexpr int32_t max_read_length = 0xC00000;

JobRecord &job_of(HSQUIRRELVM vm)
{
    return *static_cast<JobRecord *>(sq_getforeignptr(vm));
}

QString tr(const char *text)
{
    return QCoreApplication::translate("FamicomThread", text);
}

// Script integers are taken as 32-bit values.
int32_t integer_at(HSQUIRRELVM vm, SQInteger index)
{
    SQInteger value = 0;
    sq_getinteger(vm, index, &value);
    return int32_t(value);
}

bool is_integer(HSQUIRRELVM vm, SQInteger index)
{
    return sq_gettype(vm, index) == OT_INTEGER;
}

// Ends the script: the failure goes on record, and the engine is suspended, so
// the script runs no further even where it catches errors (one that caught a
// refusal and read on would never end, Cancel included). A native called from
// another native cannot suspend and raises an error instead; from then on every
// native refuses at once. Either way the engine's report is dropped, so the
// console gets the one line the worker logs for the failure.
SQInteger stop(HSQUIRRELVM vm, const QString &failure)
{
    JobRecord &job = job_of(vm);
    if (job.transfer_failure.isEmpty())
        job.transfer_failure = failure;
    return sq_suspendvm(vm);
}

// What must hold before any transfer of `length` bytes at the cursor.
bool refuse_transfer(HSQUIRRELVM vm, int32_t length, SQInteger *result)
{
    JobRecord &job = job_of(vm);
    if (!job.transfer_failure.isEmpty()) {
        *result = stop(vm, job.transfer_failure);
        return true;
    }
    if (job.cancel_requested) {
        *result = stop(vm, cancel_failure(job));
        return true;
    }
    if (length < 0 || int64_t(job.position) + length > job.job_size()) {
        *result = stop(vm, tr("Script transfer of %1 bytes at buffer offset %2 is outside the job buffer of %3 bytes.")
                               .arg(length)
                               .arg(job.position)
                               .arg(job.job_size()));
        return true;
    }
    return false;
}

// The checks shared by the three transfer natives, in their order: argument
// count, integer address and length, then the handle. Fills address and length.
bool check_transfer_arguments(HSQUIRRELVM vm, int32_t *address, int32_t *length, SQInteger *result)
{
    if (sq_gettop(vm) < 4) {
        *result = sq_throwerror(vm, "argument number error");
        return false;
    }
    if (!is_integer(vm, 3) || !is_integer(vm, 4)) {
        *result = sq_throwerror(vm, "argument type error");
        return false;
    }
    *address = integer_at(vm, 3);
    *length = integer_at(vm, 4);
    return true;
}

bool check_handle(HSQUIRRELVM vm, SQInteger *result)
{
    if (sq_gettype(vm, 2) != OT_USERPOINTER) {
        *result = sq_throwerror(vm, "1st argument must be d (userpointer)");
        return false;
    }
    return true;
}

// How many differences are told by place: enough to see a pattern.
constexpr size_t differences_told = 8;

void compare(JobRecord &job, uint32_t address, const uint8_t *read, uint32_t count)
{
    const uint8_t *earlier = job.compare_with + job.position;
    if (std::memcmp(read, earlier, count) == 0)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        if (read[i] == earlier[i])
            continue;
        ++job.differing;
        if (job.first_differences.size() < differences_told)
            job.first_differences.push_back({uint32_t(job.position) + i, (address + i) & 0xFFFFFF});
    }
}

template <typename Transport>
SQInteger read_native(HSQUIRRELVM vm, Transport transport, int progress_max, const char *what)
{
    int32_t address = 0, length = 0;
    SQInteger result = 0;
    if (!check_transfer_arguments(vm, &address, &length, &result))
        return result;
    if (length > max_read_length)
        length = max_read_length;
    if (!check_handle(vm, &result) || refuse_transfer(vm, length, &result))
        return result;

    JobRecord &job = job_of(vm);
    device_state.stale_reply = false;
    // Read again to check an earlier read: into a piece of its own, compared
    // as it comes, so that no second copy of the job is ever held.
    const platform::DirectBuffer piece(job.compare_with ? size_t(length) : 0);
    if (job.compare_with && length > 0 && !piece.data())
        return stop(vm, tr("Not enough memory to compare a read of %1 bytes.").arg(length));
    uint8_t *const into = job.compare_with ? piece.data() : job.buffer + job.position;
    const int64_t got = transport(uint32_t(address), into, uint32_t(length));
    if (got > 0 && job.compare_with)
        compare(job, uint32_t(address), into, uint32_t(got));
    if (got > 0) {
        job.position += int(got);
        if (!job.compare_with)
            job.filled(job.position);
    }
    emit job.set_progress(job.position, progress_max);
    if (got < length && device_state.stale_reply)
        return stop(vm, tr("%1 read at 0x%2 got a reply that cannot be told from the one before: the device may not "
                           "have answered.")
                            .arg(QString::fromLatin1(what))
                            .arg((uint32_t(address) + uint32_t(got)) & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    if (got < length)
        return stop(vm, tr("%1 read at 0x%2 delivered %3 of %4 bytes.")
                            .arg(QString::fromLatin1(what))
                            .arg(uint32_t(address) & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                            .arg(got < 0 ? 0 : got)
                            .arg(length));
    return 0;
}

} // namespace

QString cancel_failure(const JobRecord &job)
{
    QString failure = tr("Canceled by user.");
    if (job.sram_written > 0)
        failure += QLatin1Char('\n') + tr("SRAM write stopped at save offset 0x%1: the cartridge's save is now "
                                           "partly written.")
                                            .arg(job.sram_written, 0, 16);
    return failure;
}

SQInteger cpu_read(HSQUIRRELVM vm)
{
    return read_native(vm, bus_transport.cpu_read, job_of(vm).rom_size, "Cartridge");
}

SQInteger ram_read(HSQUIRRELVM vm)
{
    return read_native(vm, bus_transport.ram_read, job_of(vm).ram_size, "SRAM");
}

SQInteger ram_write(HSQUIRRELVM vm)
{
    int32_t address = 0, length = 0;
    SQInteger result = 0;
    if (!check_transfer_arguments(vm, &address, &length, &result))
        return result;
    address &= 0xFFFFFF;
    length &= 0xFFFF;
    if (!check_handle(vm, &result) || refuse_transfer(vm, length, &result))
        return result;

    JobRecord &job = job_of(vm);
    const int32_t batch = (length + 255) / 256 * int32_t(sector_size);
    const int32_t sent = length == 0 ? 0 : bus_transport.ram_write(uint32_t(address), job.buffer + job.position, uint32_t(length));
    // Every block before the point where the batch stopped reached the device whole.
    const int32_t written = std::min(std::max(sent, 0) / int32_t(sector_size) * 256, length);
    const int stopped_at = job.position + written;
    job.position += length;
    job.sram_written = stopped_at;
    emit job.set_progress(job.position, job.ram_size);
    if (sent == batch)
        return 0;
    if (stopped_at == 0)
        return stop(vm, tr("SRAM write at 0x%1 failed: nothing was written to the cartridge.")
                            .arg(address, 6, 16, QLatin1Char('0')));
    return stop(vm, tr("SRAM write stopped at save offset 0x%1 (bus address 0x%2): the cartridge's save is now "
                       "partly written.")
                        .arg(stopped_at, 0, 16)
                        .arg((address + written) & 0xFFFFFF, 6, 16, QLatin1Char('0')));
}

SQInteger cpu_write(HSQUIRRELVM vm)
{
    const SQInteger top = sq_gettop(vm);
    if (top < 4)
        return sq_throwerror(vm, "argument number error");
    // Address and value pairs from the second argument on, ten at most; every
    // one is checked before anything is written.
    SQInteger last = 3;
    for (int pairs = 0; pairs < 10 && last + 1 <= top; ++pairs, last += 2)
        if (!is_integer(vm, last) || !is_integer(vm, last + 1))
            return sq_throwerror(vm, "argument type error");
    SQInteger result = 0;
    if (refuse_transfer(vm, 0, &result))
        return result;
    for (SQInteger at = 3; at < last; at += 2) {
        const uint32_t address = uint32_t(integer_at(vm, at));
        const uint8_t value = uint8_t(integer_at(vm, at + 1));
        if (bus_transport.cpu_write(address, &value, 1) == 0)
            return stop(vm, tr("Cartridge write at 0x%1 failed.").arg(address & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    }
    return 0;
}
