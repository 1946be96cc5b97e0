// The simulated device's command-sector parser, driven as a volume driver
// would: CMD.CMD truncated, written at any offset in pieces of any size and
// closed, with framed sectors of every known code and arbitrary parameters,
// reads of its three files, restarts on a virtual clock and faults. Checks that
// reads stay within the files, written bytes read back and counters only grow.
#include "devsim/devsim.h"

#include "tests/support/fuzz_input.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using devsim::Device;
using devsim::File;

struct Clock : devsim::Timebase {
    uint64_t now = 0;
    uint64_t now_ms() override { return now; }
    void sleep_ms(unsigned ms) override { now += ms; }
};

void require(bool condition)
{
    if (!condition)
        std::abort();
}

devsim::DeviceConfig config_from(FuzzInput &in)
{
    devsim::DeviceConfig config;
    config.board = devsim::all_boards[in.choice(std::size(devsim::all_boards))];
    config.rom.resize(in.take<uint16_t>());
    for (size_t i = 0; i < config.rom.size(); ++i)
        config.rom[i] = uint8_t(i * 7 + (i >> 8));
    config.sram.assign(in.take<uint32_t>() % (devsim::sram_capacity(config.board) + 1), 0);
    const uint8_t flags = in.take<uint8_t>();
    if (flags & 1)
        config.flash.assign(flash_size, 0xFF); // erased: only the bootloader runs
    config.mode = flags & 2 ? devsim::Mode::bootloader : devsim::Mode::application;
    const std::vector<uint8_t> label = in.bytes(in.choice(21));
    config.boot_label.assign(label.begin(), label.end());
    config.reset_ms = in.take<uint16_t>();
    return config;
}

devsim::Faults faults_from(FuzzInput &in)
{
    devsim::Faults faults;
    const uint8_t flags = in.take<uint8_t>();
    const unsigned vanish = in.take<uint8_t>() % 8, failing = in.take<uint8_t>() % 4, stale = in.take<uint8_t>() % 4;
    if (flags & 1)
        faults.vanish_after_commands = vanish;
    faults.failing_writes = flags & 2 ? devsim::Faults::every : failing;
    faults.stale_replies = flags & 4 ? devsim::Faults::every : stale;
    faults.read_bytes_per_second = in.take<uint32_t>();
    if (flags & 8)
        faults.reset_into = flags & 16 ? devsim::Mode::bootloader : devsim::Mode::application;
    faults.stay_away_after_reset = flags & 32;
    return faults;
}

// A sector that passes the framing checks: marker, a code (usually a known
// one), parameters from the input from byte 3 on, the rest zero as senders
// leave it, and its CRC.
std::vector<uint8_t> framed_sector(FuzzInput &in)
{
    std::vector<uint8_t> sector(sector_size, 0);
    const unsigned pick = in.take<uint8_t>();
    const uint16_t code = pick < std::size(command_codes) ? command_codes[pick] : in.take<uint16_t>();
    put_command(sector.data(), CommandCode(code));
    const std::vector<uint8_t> params = in.bytes(in.take<uint16_t>() % (sector_size - 4));
    std::copy(params.begin(), params.end(), sector.begin() + 3);
    sector[0] = sector_marker;
    const uint16_t crc = sector_crc(sector.data());
    sector[510] = uint8_t(crc >> 8);
    sector[511] = uint8_t(crc);
    return sector;
}

uint64_t offset_from(FuzzInput &in, uint64_t end)
{
    switch (in.choice(3)) {
    case 0:
        return end; // appending, as the program does
    case 1:
        return in.take<uint16_t>() % (end + 2 * sector_size + 1);
    default:
        return in.take<uint64_t>();
    }
}

struct Run {
    Clock clock;
    Device device;
    devsim::Counters last{};

    explicit Run(devsim::DeviceConfig config) : device(std::move(config), clock) {}

    // Writes and checks that what was taken reads back. A device that goes
    // away part way takes only the first bytes.
    void write(uint64_t offset, const std::vector<uint8_t> &data)
    {
        const long n = device.write_mailbox(offset, data.data(), data.size());
        require(n == -1 || (n > 0 && size_t(n) <= data.size()) || (n == 0 && data.empty()));
        if (n <= 0 || !device.file_size(File::mailbox))
            return;
        std::vector<uint8_t> back(static_cast<size_t>(n));
        require(device.read(File::mailbox, offset, back.data(), back.size()) == n);
        require(std::equal(back.begin(), back.end(), data.begin()));
    }

    void read(File file, uint64_t offset, size_t count)
    {
        const std::optional<uint64_t> size = device.file_size(file);
        std::vector<uint8_t> dest(count);
        const long n = device.read(file, offset, dest.data(), count);
        if (!size) {
            require(n == -1);
            return;
        }
        const uint64_t expected = offset >= *size ? 0 : std::min<uint64_t>(count, *size - offset);
        require(n >= 0 && uint64_t(n) == expected);
    }

    void check_counters()
    {
        const devsim::Counters c = device.counters();
        require(c.executed >= last.executed && c.bad_framing >= last.bad_framing &&
                c.unknown_code >= last.unknown_code && c.bad_parameters >= last.bad_parameters &&
                c.refused >= last.refused && c.resets >= last.resets && c.failed_writes >= last.failed_writes &&
                c.stale_replies >= last.stale_replies && c.throttle_ms >= last.throttle_ms &&
                c.unplugs >= last.unplugs && c.reset_faults >= last.reset_faults);
        last = c;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    std::optional<Run> run;
    try {
        run.emplace(config_from(in));
    } catch (const std::invalid_argument &) {
        return 0; // a label too long: no device could be built like that
    }
    Device &device = run->device;

    for (int steps = 0; steps < 64 && in.left() > 0; ++steps) {
        const uint64_t end = device.file_size(File::mailbox).value_or(0);
        switch (in.choice(8)) {
        case 0:
            device.truncate_mailbox();
            break;
        case 1: {
            const uint64_t offset = offset_from(in, end);
            run->write(offset, in.bytes(in.take<uint16_t>() % (3 * sector_size + 1)));
            break;
        }
        case 2: {
            // A batch of framed sectors, written in pieces cut anywhere.
            std::vector<uint8_t> batch;
            for (unsigned n = in.choice(4) + 1; n > 0; --n) {
                const std::vector<uint8_t> sector = framed_sector(in);
                batch.insert(batch.end(), sector.begin(), sector.end());
            }
            for (size_t at = 0; at < batch.size();) {
                const size_t cut = in.take<uint16_t>() % (batch.size() - at);
                const size_t piece = cut ? cut : batch.size() - at; // 0: the rest at once
                run->write(end + at, std::vector<uint8_t>(batch.begin() + long(at), batch.begin() + long(at + piece)));
                at += piece;
            }
            break;
        }
        case 3:
            device.close_mailbox();
            break;
        case 4: {
            const File file = File(in.choice(3));
            const uint64_t offset = in.choice(2) ? in.take<uint64_t>() : in.take<uint32_t>();
            run->read(file, offset, in.take<uint32_t>() % 0x10001);
            break;
        }
        case 5:
            run->clock.now += in.take<uint16_t>();
            break;
        case 6:
            device.set_faults(faults_from(in));
            break;
        case 7:
            device.present();
            device.mode();
            break;
        }
        run->check_counters();
    }
    return 0;
}
