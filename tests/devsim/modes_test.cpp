// Application and bootloader modes, restarts, and the firmware flash.
#include "tests/support/sim.h"

#include <optional>

using devsim::Mode;

namespace {

// Simulated milliseconds that the device stays away after a reset; the tests pass them with
// backend.sleep_ms, so no real waiting is involved.
constexpr unsigned reset_ms = 1500;

struct Modes : Sim {
    devsim::Device &plug_in(Mode mode, devsim::Faults faults = {})
    {
        devsim::DeviceConfig config = cartridge(devsim::Board::mbit96, 0xC00000, 0x2000);
        config.mode = mode;
        config.reset_ms = reset_ms;
        config.faults = faults;
        return plug(std::move(config));
    }
    // Copies bank j out of a whole flash image as a half-open range: j = 1 gives the bytes from
    // flash_bank_size up to, but not including, 2 * flash_bank_size. Nothing checks the range, so
    // the image must hold at least j + 1 banks.
    std::vector<uint8_t> bank_from_image(uint32_t j, const std::vector<uint8_t> &image)
    {
        return {image.begin() + j * flash_bank_size, image.begin() + (j + 1) * flash_bank_size};
    }
};

} // namespace

TEST_F(Modes, ResetMakesTheVolumeVanishAndComeBackInTheSelectedMode)
{
    const struct {
        const char *what;
        Mode from;
        // Three states: true and false are sent as the selection, while nullopt sends none and
        // leaves the choice to the device's default.
        std::optional<bool> to_bootloader; // boot select sent before the reset
        devsim::Faults faults;
        std::optional<const char *> label_after; // none: never back
    } cases[] = {
        {"to the bootloader", Mode::application, true, {}, "BOOT_SFC301"},
        {"back to the application", Mode::bootloader, false, {}, "SFC_PCB02_FW303"},
        {"no selection: application", Mode::bootloader, std::nullopt, {}, "SFC_PCB02_FW303"},
        {"comes back in the wrong mode", Mode::application, true, [] { devsim::Faults f; f.reset_into = Mode::application; return f; }(),
         "SFC_PCB02_FW303"},
        {"never comes back", Mode::application, true, [] { devsim::Faults f; f.stay_away_after_reset = true; return f; }(),
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row plugs in a new device, so what the link remembers of the previous one is
        // cleared first.
        device_state = {};
        devsim::Device &device = plug_in(c.from, c.faults);
        ASSERT_TRUE(connect_device());
        const uint8_t bank = 7;
        // Gives the restart a register write to undo, which the power-up comparison at the end of
        // the row looks for. The bootloader rows expect 512 too, so that result doesn't show that
        // the cartridge took the write.
        ASSERT_EQ(bus_cpu_write(0x004805, &bank, 1), 512);
        if (c.to_bootloader)
            send_boot_select(*c.to_bootloader);
        send_reset();
        EXPECT_FALSE(connect_device()) << "restarting";
        EXPECT_EQ(backend.drive_mask(), 0u);
        // Checks the boundary exactly: away at 1499 ms, back at 1500. The connection attempts in
        // between must not advance the simulated clock by a millisecond, or the device would
        // already be back here.
        backend.sleep_ms(reset_ms - 1);
        EXPECT_FALSE(connect_device()) << "still restarting";
        backend.sleep_ms(1);
        ASSERT_EQ(connect_device(), c.label_after.has_value());
        EXPECT_EQ(device.counters().resets, 1u);
        // A reset fault counts because reset_into is set, whichever mode it holds.
        EXPECT_EQ(device.counters().reset_faults, c.faults.reset_into || c.faults.stay_away_after_reset ? 1u : 0u);
        if (!c.label_after)
            continue;
        EXPECT_EQ(label(), *c.label_after);
        EXPECT_EQ(device.bank_registers(), devsim::power_up_registers(devsim::Board::mbit96));
    }
}

TEST_F(Modes, TheBootloaderTakesNoCartridgeCommands)
{
    devsim::Device &device = plug_in(Mode::bootloader);
    ASSERT_TRUE(connect_device());
    EXPECT_EQ(label(), "BOOT_SFC301");
    std::vector<uint8_t> rom(16);
    // The read still returns its full length in the bootloader; only the open-bus bytes show that
    // the cartridge wasn't reached.
    ASSERT_EQ(bus_cpu_read(0x008000, rom.data(), 16), 16);
    EXPECT_TRUE(std::all_of(rom.begin(), rom.end(), [](uint8_t b) { return b == devsim::open_bus_value; }));
    const std::vector<uint8_t> block(256, 0x11);
    bus_ram_write(0x700000, block.data(), 256);
    EXPECT_EQ(device.sram()[0], 0);
    // One refusal is the read's window command, the other the SRAM write.
    EXPECT_EQ(device.counters().refused, 2u);
}

TEST_F(Modes, FlashBankErasedWrittenAndCheckedOnlyAfterUpdateInit)
{
    devsim::Device &device = plug_in(Mode::bootloader);
    ASSERT_TRUE(connect_device());
    const uint32_t bank1 = flash_base + flash_bank_size;
    const std::vector<uint8_t> before = device.flash_image();

    send_flash_erase(bank1);
    // Zero stands for no reply, which works as a sign here because even an erased bank has a
    // non-zero check value.
    EXPECT_EQ(read_flash_check(bank1), 0) << "no reply before cmd_update_init";
    EXPECT_TRUE(device.flash_image() == before);
    EXPECT_EQ(device.counters().refused, 2u);

    ASSERT_EQ(send_update_init(), 512u);
    EXPECT_EQ(read_flash_check(bank1), devsim::bank_check_value(before.data() + flash_bank_size));
    send_flash_erase(bank1);
    const std::vector<uint8_t> erased(flash_bank_size, 0xFF);
    EXPECT_EQ(read_flash_check(bank1), devsim::bank_check_value(erased.data()));

    std::vector<uint8_t> data(flash_bank_size);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i ^ 0x5A);
    ASSERT_EQ(send_flash_data(bank1, data.data(), flash_bank_size), 2048u);
    EXPECT_EQ(read_flash_check(bank1), devsim::bank_check_value(data.data()));
    EXPECT_TRUE(bank_from_image(1, device.flash_image()) == data);
    EXPECT_TRUE(bank_from_image(2, device.flash_image()) == bank_from_image(2, before)) << "other banks untouched";

    // Programming over data only clears bits.
    const std::vector<uint8_t> zeros(flash_bank_size, 0x0F);
    send_flash_data(bank1, zeros.data(), flash_bank_size);
    // Despite its name, zeros holds 0x0F bytes. Byte 3 was 3 ^ 0x5A = 0x59, and programming
    // without an erase ANDs the two: 0x59 & 0x0F = 0x09. A plain overwrite would have left 0x0F.
    EXPECT_EQ(device.flash_image()[flash_bank_size + 3], (3 ^ 0x5A) & 0x0F);

    // Outside the area or off a bank start: ignored.
    const unsigned bad = device.counters().bad_parameters;
    // The banks run from 0 to 19, so this address is the first one past the area. The next erase
    // starts 4 bytes into a bank, and the write begins 16 bytes before the end but is 32 long;
    // each is counted once.
    send_flash_erase(flash_base + 20 * flash_bank_size);
    send_flash_erase(bank1 + 4);
    send_flash_data(flash_base + 20 * flash_bank_size - 16, data.data(), 32);
    EXPECT_EQ(device.counters().bad_parameters, bad + 3);
}

TEST_F(Modes, ApplicationLabelComesFromTheFlashedImage)
{
    devsim::Device &device = plug_in(Mode::bootloader);
    ASSERT_TRUE(connect_device());
    ASSERT_EQ(send_update_init(), 512u);
    const std::vector<uint8_t> image = devsim::default_flash_image("SFC_PCB02_FW305");
    // The erase has to come first, since programming can't turn cleared bits back on. Replacing
    // bank 0 alone is enough to change the label.
    send_flash_erase(flash_base);
    send_flash_data(flash_base, image.data(), flash_bank_size);
    send_boot_select(false);
    send_reset();
    backend.sleep_ms(reset_ms);
    ASSERT_TRUE(connect_device());
    EXPECT_EQ(label(), "SFC_PCB02_FW305");
    EXPECT_EQ(firmware_number(), 305);

    // With bank 0 erased there is no application to start.
    send_boot_select(true);
    send_reset();
    backend.sleep_ms(reset_ms);
    ASSERT_TRUE(connect_device());
    ASSERT_EQ(send_update_init(), 512u);
    send_flash_erase(flash_base);
    // No boot select is sent, which would normally start the application; with bank 0 erased the
    // device falls back to the bootloader.
    send_reset();
    backend.sleep_ms(reset_ms);
    ASSERT_TRUE(connect_device());
    EXPECT_EQ(label(), "BOOT_SFC301");
    EXPECT_EQ(device.mode(), Mode::bootloader);
}

TEST(BankCheckValue, IsCrc16CcittFalseOverTheBank)
{
    std::vector<uint8_t> bank(flash_bank_size);
    // The cast wraps, so the bank repeats 0x00 to 0xFF.
    for (size_t i = 0; i < bank.size(); ++i)
        bank[i] = uint8_t(i);
    EXPECT_EQ(devsim::bank_check_value(bank.data()), 0x758F);
    std::fill(bank.begin(), bank.end(), 0xFF);
    EXPECT_EQ(devsim::bank_check_value(bank.data()), 0x77EB) << "an erased bank checks as non-zero";
}
