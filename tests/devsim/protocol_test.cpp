// Command sectors as the device takes them: framing, codes and parameters.
#include "common/little_endian.h"
#include "tests/support/sim.h"

#include <functional>

namespace {

using Sector = std::vector<uint8_t>;

// Seals a sector of at least 512 bytes, so it has to come after the last edit: a byte changed
// later leaves a stale CRC, which the tests use to spoil a sector. Passing another marker gives a
// wrong marker under a matching CRC.
void frame(Sector &s, uint8_t marker = sector_marker)
{
    s[0] = marker;
    const uint16_t crc = sector_crc(s.data());
    // The CRC is stored high byte first, unlike the parameters put_le writes: 0x1234 becomes 0x12
    // at 510 and 0x34 at 511.
    s[510] = uint8_t(crc >> 8);
    s[511] = uint8_t(crc);
}

// Bytes that params leaves alone stay zero, so a ram read given only an address has count 0.
Sector command(CommandCode code, const std::function<void(Sector &)> &params = nullptr)
{
    Sector s(sector_size, 0);
    put_command(s.data(), code);
    if (params)
        params(s);
    frame(s);
    return s;
}

// A ram write of 256 bytes of 0xAB at SRAM address 0 (bus 70:0000).
Sector sram_write()
{
    // The address takes bytes 4-6, the count 8-9 and the data 12-267; the rest must stay zero,
    // which is why a 1 at byte 300 makes a bad parameter.
    return command(cmd_ram_write, [](Sector &s) {
        put_le(&s[4], 0x700000, 3);
        put_le(&s[8], 256, 2);
        std::fill_n(&s[12], 256, 0xAB);
    });
}

struct Protocol : Sim {
    devsim::Device *device = nullptr;
    void SetUp() override
    {
        // The override replaces the base SetUp, so it has to be called by hand before a device is
        // plugged in.
        Sim::SetUp();
        device = &plug(cartridge(devsim::Board::lorom, 0x80000, 0x2000));
        ASSERT_TRUE(connect_device());
    }
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    std::vector<uint8_t> reply_head()
    {
        std::vector<uint8_t> head(16);
        EXPECT_EQ(read_reply(0, head.data(), 16), 16u);
        return head;
    }
};

} // namespace

TEST_F(Protocol, RejectedSectorsChangeNothingAndAreCounted)
{
    using devsim::Counters;
    // Most edited rows are framed again so that the CRC matches and the fault under test is the
    // one met; the CRC row is deliberately not.
    const struct {
        const char *what;
        Sector sector;
        unsigned Counters::*counter;
    } cases[] = {
        {"wrong CRC", [] { Sector s = sram_write(); s[511] ^= 1; return s; }(), &Counters::bad_framing},
        {"wrong marker", [] { Sector s = sram_write(); frame(s, 0xA5); return s; }(), &Counters::bad_framing},
        {"unknown code", [] { Sector s = sram_write(); s[2] = 0x0B; frame(s); return s; }(), &Counters::unknown_code},
        {"ram write count 255", [] { Sector s = sram_write(); s[8] = 0xFF; s[9] = 0; frame(s); return s; }(),
         &Counters::bad_parameters},
        {"byte past the data not zero", [] { Sector s = sram_write(); s[300] = 1; frame(s); return s; }(),
         &Counters::bad_parameters},
        {"ram read count 0", command(cmd_ram_read, [](Sector &s) { put_le(&s[4], 0x700000, 3); }),
         &Counters::bad_parameters},
        {"ram read count 1025", command(cmd_ram_read, [](Sector &s) { put_le(&s[8], 1025, 2); }),
         &Counters::bad_parameters},
        {"rom window 2", command(cmd_rom_window, [](Sector &s) { s[3] = 2; }), &Counters::bad_parameters},
        {"cpu write byte 6 set", command(cmd_cpu_write, [](Sector &s) { put_le(&s[3], 0x700000, 3); s[6] = 1; }),
         &Counters::bad_parameters},
        {"boot select 2", command(cmd_boot_select, [](Sector &s) { s[4] = 2; }), &Counters::bad_parameters},
        {"flash erase in the application", command(cmd_flash_erase, [](Sector &s) { put_le(&s[3], flash_base, 4); }),
         &Counters::refused},
        {"update init in the application", command(cmd_update_init), &Counters::refused},
    };
    // Taken once before the loop, so a change made by one case also shows in those after it. The
    // counters are read afresh for each case because they do move.
    const std::vector<uint8_t> sram = device->sram();
    const std::vector<uint8_t> flash = device->flash_image();
    const std::vector<uint8_t> reply = reply_head();
    for (const auto &c : cases) {
        const Counters before = device->counters();
        // The write itself succeeds with all 512 bytes even for a rejected sector; only the
        // counters tell of the rejection.
        EXPECT_EQ(write_raw(c.sector), 512) << c.what;
        const Counters after = device->counters();
        EXPECT_EQ(after.*c.counter, before.*c.counter + 1) << c.what;
        EXPECT_EQ(after.executed, before.executed) << c.what;
        EXPECT_TRUE(device->sram() == sram) << c.what;
        EXPECT_TRUE(reply_head() == reply) << c.what;
    }
    EXPECT_TRUE(device->flash_image() == flash);
    EXPECT_EQ(device->mode(), devsim::Mode::application);

    // The same sector unspoiled is carried out, so the rejections above come from the edits. Index
    // 255 is the last byte it writes.
    EXPECT_EQ(write_raw(sram_write()), 512);
    EXPECT_EQ(device->sram()[255], 0xAB) << "the well-formed sector is taken";
}

TEST_F(Protocol, SectorsOfABatchAreTakenInOrderEachOnItsOwn)
{
    const Sector bad = [] { Sector s = sram_write(); s[100] ^= 0x40; return s; }();
    // Covers SRAM 0x80-0x17F and so overlaps the first write, 0x00-0xFF, in its upper half.
    const Sector second = command(cmd_ram_write, [](Sector &s) {
        put_le(&s[4], 0x700080, 3);
        put_le(&s[8], 256, 2);
        std::fill_n(&s[12], 256, 0xCD);
    });
    // Starts at SRAM 0xFF, inside the overlap: the reply would begin with 0xAB if the read ran
    // before the second write.
    const Sector read = command(cmd_ram_read, [](Sector &s) {
        put_le(&s[4], 0x7000FF, 3);
        put_le(&s[8], 2, 2);
    });
    const Sector first = sram_write();
    std::vector<uint8_t> batch;
    for (const Sector *s : {&first, &bad, &second, &read})
        batch.insert(batch.end(), s->begin(), s->end());
    batch.resize(batch.size() + 100, 0x5A); // a sector cut short

    const devsim::Counters before = device->counters();
    // All 2148 bytes are accepted, four sectors of 512 and the tail of 100.
    EXPECT_EQ(write_raw(batch), long(batch.size()));
    const std::vector<uint8_t> sram = device->sram();
    EXPECT_EQ(sram[0x7F], 0xAB);
    EXPECT_EQ(sram[0x80], 0xCD) << "the later write wins";
    EXPECT_EQ(sram[0x17F], 0xCD);
    EXPECT_EQ(reply_head()[0], 0xCD) << "the read saw both writes";
    // Two writes and the read are executed; the spoiled sector and the short tail make the two
    // framing errors.
    EXPECT_EQ(device->counters().executed, before.executed + 3);
    EXPECT_EQ(device->counters().bad_framing, before.bad_framing + 2);
}

// The first offset ends one byte past the capacity (capacity - 511 + 512). The last wraps to an
// end of 411, which would pass a check that only compared the sum.
TEST_F(Protocol, MailboxWritesPastItsCapacityFailAndChangeNothing)
{
    const Sector sector = sram_write();
    ASSERT_TRUE(device->truncate_mailbox());
    // Offsets a volume driver may pass on, including one whose end wraps at 64 bits.
    for (uint64_t offset : {devsim::mailbox_capacity - 511, uint64_t(1) << 40, UINT64_MAX - 100})
        EXPECT_EQ(device->write_mailbox(offset, sector.data(), sector.size()), -1) << offset;
    EXPECT_EQ(device->file_size(devsim::File::mailbox), 0u);

    // Read after the failed writes, so the differences below cover just the good write and the
    // close.
    const devsim::Counters before = device->counters();
    EXPECT_EQ(device->write_mailbox(0, sector.data(), sector.size()), 512);
    device->close_mailbox();
    EXPECT_EQ(device->counters().executed, before.executed + 1);
    EXPECT_EQ(device->counters().bad_framing, before.bad_framing);
}

// A null buffer goes with length 0 here, and the result must be 0, not the -1 of a failed write.
TEST_F(Protocol, EmptyReadsAndWritesTouchNothing)
{
    ASSERT_TRUE(device->truncate_mailbox());
    EXPECT_EQ(device->write_mailbox(4096, nullptr, 0), 0) << "an empty write neither fails nor grows the file";
    EXPECT_EQ(device->file_size(devsim::File::mailbox), 0u);
    for (devsim::File file : {devsim::File::mailbox, devsim::File::reply, devsim::File::rom})
        EXPECT_EQ(device->read(file, 0, nullptr, 0), 0) << devsim::file_name(file);
}

TEST_F(Protocol, RamCommandsAddressTheCartridgeBus)
{
    // A ram read of a ROM address reads ROM; a ram write there changes nothing.
    std::vector<uint8_t> rom(8), again(8);
    // The CPU read gives the reference bytes that both ram reads are compared with.
    ASSERT_EQ(bus_cpu_read(0x008000, rom.data(), 8), 8);
    EXPECT_EQ(bus_ram_read(0x008000, again.data(), 8), 8u);
    EXPECT_TRUE(rom == again);
    std::vector<uint8_t> block(256, 0);
    // The block starts at the address compared, so a write that reached ROM would zero those 8
    // bytes; reading them back is the check.
    bus_ram_write(0x008000, block.data(), 256);
    EXPECT_EQ(bus_ram_read(0x008000, again.data(), 8), 8u);
    EXPECT_TRUE(rom == again);
}
