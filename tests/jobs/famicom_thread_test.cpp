#include "jobs/dat_files.h"
#include "jobs/data_folder.h"
#include "jobs/famicom_thread.h"
#include "jobs/job_request.h"
#include "tests/support/reference_crc32.h"
#include "tests/support/files.h"
#include "tests/support/sim.h"
#include "tests/jobs/worker_log.h"

#include "cartridge/profile_lists.h"
#include "common/boards.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <optional>

#include <sys/stat.h>

namespace {

QByteArray bytes(const std::vector<uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), int(v.size()));
}

// The program's record of the board that reads a simulated board.
const BoardInfo &record_of(devsim::Board board)
{
    return *find_board(devsim::board_code(board));
}

// A cartridge shaped like a real game (devsim's presets).
devsim::DeviceConfig shaped(const char *preset)
{
    return cartridge(devsim::preset_named(preset)->recipe);
}

struct Job : ::testing::Test {
    std::optional<devsim::InProcessBackend> backend;
    FamicomThread worker;
    WorkerLog out;
    QTemporaryDir dir;

    void SetUp() override
    {
        // The data folder, where save writes keep the saves they replace.
        qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
        unplug_all();
        out.attach(worker);
    }

    // The saves kept so far, oldest first.
    QStringList backups() const
    {
        const QString folder = data_folder() + "/saves";
        QStringList paths;
        for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Time | QDir::Reversed))
            paths << folder + "/" + name;
        return paths;
    }

    // A machine with no device at all, and a fresh device link.
    void unplug_all()
    {
        backend.reset();
        backend.emplace();
        device_state = {};
    }

    devsim::Device &plug(devsim::DeviceConfig config) { return backend->add_device('D', std::move(config)); }

    // A job's order as a front end fills it, with the board's script from the source tree.
    JobOrder order(JobKind kind, const BoardInfo &board, const QString &file, int rom_size, int ram_size) const
    {
        JobOrder o;
        o.kind = kind;
        o.board = &board;
        o.script_path = QString(SFC_MAPPER_DIR "/") + board.script;
        o.file_name = file;
        o.rom_size = rom_size;
        o.ram_size = ram_size;
        o.verify = verify;
        return o;
    }
    // Through the door, as every front end starts a job.
    void start(const JobOrder &o) { ASSERT_TRUE(start_job(worker, o, [](const QString &) {})); }
    // The same, run to its end; false when the door refused the order, which
    // then has no run, what it said in `refused`.
    bool run(const JobOrder &o)
    {
        QStringList said;
        refused.clear();
        if (!start_job(worker, o, [&said](const QString &line) { said << line; })) {
            refused = said;
            return false;
        }
        EXPECT_TRUE(out.wait_for(worker));
        return true;
    }
    bool run(JobKind kind, const BoardInfo &board, const QString &file, int rom_size, int ram_size)
    {
        return run(order(kind, board, file, rom_size, ram_size));
    }
    bool run(JobKind kind, devsim::Board board, const QString &file, int rom_size, int ram_size)
    {
        return run(kind, record_of(board), file, rom_size, ram_size);
    }

    QStringList refused;

    // A save write reads the save back.
    bool verify = false;
};

} // namespace

// Every board: a dump equals the image, a save read equals the SRAM, and a save
// write puts the file into the SRAM, through the board's own mapper script.
TEST_F(Job, EveryBoardDumpsReadsAndWritesThroughItsScript)
{
    const struct {
        devsim::Board board;
        uint32_t rom_size, sram_size;
        // Save bytes behind a chip's ports: read as the ports show them, left
        // as they were by a write.
        uint32_t hidden_at = 0, hidden_size = 0;
    } cases[] = {
        {devsim::Board::lorom, 0x100000, 0x10000},   // SRAM across two 32 KiB banks
        {devsim::Board::hirom, 0x200000, 0x8000},    // across four 8 KiB banks
        {devsim::Board::exhirom, 0x600000, 0x2000},
        {devsim::Board::mbit96, 0xC00000, 0x8000},
        {devsim::Board::homebrew, 0x80000, 0x4000},
        // Data ROM past the three power-up chunks and the 1 MiB that 00:4834
        // lets them reach at power-up; the three sizes of the chip's games.
        {devsim::Board::spc7110, 0x500000, 0x2000},
        {devsim::Board::spc7110, 0x300000, 0x2000},
        {devsim::Board::spc7110, 0x200000, 0x2000},
        {devsim::Board::sa1, 0x400000, 0x8000}, // BW-RAM write-protected until the script lifts it, written at 00:6000
        // ROM in banks 00-3F only; 64 KiB of save RAM linear in bank 70, and 128 KiB across 70-71.
        {devsim::Board::superfx, 0x200000, 0x10000},
        {devsim::Board::superfx, 0x100000, 0x20000},
        // 1.5 MiB on two ROM chips, 2 MiB on one: 00:7F52 set for each. No save RAM.
        {devsim::Board::cx4, 0x180000, 0},
        {devsim::Board::cx4, 0x200000, 0},
        {devsim::Board::obc1, 0x200000, 0x2000, 0x1FF0, 5},
        {devsim::Board::st010, 0x100000, 0x1000}, // the chip's 4 KiB at 68:0000
        {devsim::Board::dsp_lorom, 0x100000, 0x8000},
        {devsim::Board::dsp_hirom, 0x100000, 0x800},
        // 3 MiB from 00:8000, 20:8000 and 80:8000; save RAM at 70-71.
        {devsim::Board::datapack, 0x300000, 0x10000},
        {devsim::Board::datapack, 0x300000, 0x8000},
        {devsim::Board::bsx, 0x100000, 0x8000}, // the save in 4 KiB windows at 10-17:5000
        {devsim::Board::npower, 0x400000, 0},   // the whole flash, through the chip's registers
        // Boards that do not mirror, read at their real sizes.
        {devsim::Board::hirom_3j0n, 0x280000, 0},
        {devsim::Board::lorom_2a0n, 0x180000, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(devsim::board_name(c.board)) + " " + std::to_string(c.rom_size));
        unplug_all();
        devsim::DeviceConfig config = cartridge(c.board, c.rom_size, c.sram_size);
        for (size_t i = 0; i < config.sram.size(); ++i)
            config.sram[i] = uint8_t(i * 7 + (i >> 9));
        const std::vector<uint8_t> rom = config.rom, sram = config.sram;
        devsim::Device &device = plug(config);

        const QString dump = dir.filePath("game.sfc");
        out.lines.clear();
        run(JobKind::RomDump, c.board, dump, int(c.rom_size), int(c.sram_size));
        EXPECT_EQ(read_file(dump), bytes(rom));
        EXPECT_EQ(out.lines.last(), "File CRC: 0x" + QString::number(reference_crc32(rom), 16));
        EXPECT_EQ(out.lines.filter("Checksum: OK").size(), 1) << qPrintable(out.lines.join('\n'));
        EXPECT_EQ(out.last_two(), (QStringList{"progress 1/1", "error 1"}));
        EXPECT_EQ(out.progress[out.progress.size() - 2], std::make_pair(int(c.rom_size), int(c.rom_size)));
        // The next job, and Info, find the cartridge as it powers up.
        EXPECT_EQ(device.bank_registers(), devsim::power_up_registers(c.board)) << "the registers put back";
        if (c.sram_size == 0)
            continue;

        // Bytes behind the ports aside, a save read is the SRAM, and a save write puts the file there.
        const auto outside_ports = [&c](QByteArray b, const QByteArray &there) {
            b.replace(int(c.hidden_at), int(c.hidden_size), there.mid(int(c.hidden_at), int(c.hidden_size)));
            return b;
        };
        const QString save = dir.filePath("game.srm");
        run(JobKind::SaveRead, c.board, save, int(c.rom_size), int(c.sram_size));
        EXPECT_TRUE(outside_ports(read_file(save), bytes(sram)) == bytes(sram)) << "the save read is the SRAM";
        EXPECT_EQ(out.errors.back(), 1);

        QByteArray fresh(int(c.sram_size), 0);
        for (int i = 0; i < fresh.size(); ++i)
            fresh[i] = char(0xA5 ^ i ^ (i >> 8));
        write_file(save, fresh);
        out.lines.clear();
        verify = true;
        run(JobKind::SaveWrite, c.board, save, int(c.rom_size), int(c.sram_size));
        verify = false;
        EXPECT_TRUE(bytes(device.sram()) == outside_ports(fresh, bytes(sram))) << "the SRAM holds the file written";
        EXPECT_TRUE(out.lines.contains("The save reads back as written.")) << qPrintable(out.lines.join('\n'));
        EXPECT_EQ(out.errors.back(), 1);
        EXPECT_EQ(device.counters().bad_parameters + device.counters().bad_framing + device.counters().refused, 0u);
        EXPECT_EQ(device.bank_registers(), devsim::power_up_registers(c.board)) << "the registers put back";
    }
}

// The Sufami Turbo: the BIOS dumped as its own board, without a checksum; each
// mini-cart dumped from its slot, and its save read and written there, the
// other slot's cartridge and save untouched.
TEST_F(Job, EachSufamiTurboPartIsReadFromItsSlot)
{
    devsim::DeviceConfig config = shaped("sufami");
    config.inserted[0].rom = devsim::build_rom(devsim::preset_named("sdgundamgn")->recipe);
    config.inserted[1].rom = devsim::build_rom(devsim::preset_named("minicart1m")->recipe);
    config.inserted[1].rom[0x37] = 0x40; // the largest save the BIOS knows, 128 KiB
    config.inserted[0].sram.resize(0x2000);
    config.inserted[1].sram.resize(0x20000);
    for (auto &slot : config.inserted)
        for (size_t i = 0; i < slot.sram.size(); ++i)
            slot.sram[i] = uint8_t(i * 3 + slot.sram.size());
    const devsim::DeviceConfig cart = config;
    devsim::Device &device = plug(config);
    // What each slot's save should hold: the cartridge's, until a write of its own.
    QByteArray expected[2] = {bytes(cart.inserted[0].sram), bytes(cart.inserted[1].sram)};

    const QString dump = dir.filePath("part.sfc");
    run(JobKind::RomDump, *find_board(board_sufami_bios), dump, 0x40000, 0);
    EXPECT_EQ(read_file(dump), bytes(cart.rom));
    EXPECT_TRUE(out.lines.contains("Checksum: the Sufami Turbo BIOS has none")) << qPrintable(out.lines.join('\n'));
    const struct {
        int board;
        size_t slot;
        int rom_size, ram_size;
    } parts[] = {{board_sufami_a, 0, 0x80000, 0x2000}, {board_sufami_b, 1, 0x100000, 0x20000}};
    for (const auto &p : parts) {
        SCOPED_TRACE(p.board);
        const BoardInfo &board = *find_board(p.board);
        out.lines.clear();
        run(JobKind::RomDump, board, dump, p.rom_size, p.ram_size);
        EXPECT_EQ(read_file(dump), bytes(cart.inserted[p.slot].rom));
        EXPECT_TRUE(out.lines.contains("Checksum: a Sufami Turbo mini-cart has none"))
            << qPrintable(out.lines.join('\n'));
        EXPECT_EQ(out.errors.back(), 1);

        const QString save = dir.filePath("part.srm");
        run(JobKind::SaveRead, board, save, p.rom_size, p.ram_size);
        EXPECT_EQ(read_file(save), bytes(cart.inserted[p.slot].sram));
        QByteArray fresh(p.ram_size, 0);
        for (int i = 0; i < fresh.size(); ++i)
            fresh[i] = char(0x5A ^ i ^ (i >> 9));
        write_file(save, fresh);
        verify = true;
        run(JobKind::SaveWrite, board, save, p.rom_size, p.ram_size);
        verify = false;
        EXPECT_EQ(out.errors.back(), 1);
        expected[p.slot] = fresh;
        EXPECT_TRUE(bytes(device.slot_sram(0)) == expected[0]);
        EXPECT_TRUE(bytes(device.slot_sram(1)) == expected[1]);
    }

    // A slot picked by hand that holds nothing: its open bus is never saved as a mini-cart.
    unplug_all();
    devsim::DeviceConfig empty_b = shaped("sufami");
    empty_b.inserted[0].rom = cart.inserted[0].rom;
    plug(empty_b);
    QFile::remove(dump);
    out.lines.clear();
    run(JobKind::RomDump, *find_board(board_sufami_b), dump, 0x80000, 0);
    EXPECT_EQ(out.errors.back(), 0);
    EXPECT_TRUE(out.lines.contains("The dump does not begin with \"BANDAI SFC-ADX\", as every cartridge of the "
                                   "SUFAMI-B board does: its slot is empty, or its contacts are dirty. Nothing was "
                                   "saved."))
        << qPrintable(out.lines.join('\n'));
    EXPECT_FALSE(QFile::exists(dump));
}

// The OBC1's ports cover save bytes 0x1FF0-0x1FF4: a save read gets what the
// ports show there (the object that bytes 0x1FF5 and 0x1FF6 pick), a save
// write says it leaves them as the cartridge has them, and writes nothing
// through the ports, which would land elsewhere in the save.
TEST_F(Job, TheObc1SaveGoesAroundItsPorts)
{
    devsim::DeviceConfig config = shaped("metalcombat");
    for (size_t i = 0; i < config.sram.size(); ++i)
        config.sram[i] = uint8_t(i ^ (i >> 5));
    config.sram[0x1FF5] = 0x00; // the table at 0x1C00
    config.sram[0x1FF6] = 0x02; // object 2: bytes 0x1C08-0x1C0B; extra bits in 0x1E00
    const std::vector<uint8_t> sram = config.sram;
    devsim::Device &device = plug(config);

    const QString save = dir.filePath("metal.srm");
    run(JobKind::SaveRead, devsim::Board::obc1, save, 0x200000, 0x2000);
    const QByteArray read = read_file(save);
    ASSERT_EQ(read.size(), 0x2000);
    EXPECT_TRUE(out.lines.contains("Save bytes 0x1ff0-0x1ff4 sit behind the OBC1's registers, where no address "
                                   "reaches them: the file holds what the registers show there."))
        << qPrintable(out.lines.join('\n'));
    EXPECT_EQ(read.mid(0x1FF0, 5), bytes({sram[0x1C08], sram[0x1C09], sram[0x1C0A], sram[0x1C0B], sram[0x1E00]}));

    // A file whose every byte differs from the cartridge's, ports' bytes included.
    QByteArray fresh = read;
    for (char &b : fresh)
        b = char(~b);
    write_file(save, fresh);
    out.lines.clear();
    run(JobKind::SaveWrite, devsim::Board::obc1, save, 0x200000, 0x2000);
    EXPECT_TRUE(out.lines.contains("Save bytes 0x1ff0-0x1ff4 sit behind the OBC1's registers, where no address "
                                   "reaches them: the cartridge keeps its own there."))
        << qPrintable(out.lines.join('\n'));
    EXPECT_EQ(out.errors.back(), 1);
    for (uint32_t i = 0; i < 0x2000; ++i) {
        const bool behind = i >= 0x1FF0 && i < 0x1FF5;
        ASSERT_EQ(device.sram()[i], behind ? sram[i] : uint8_t(fresh[int(i)])) << std::hex << i;
    }
}

// The readings the references rule out fail on the simulated boards, loudly:
// a board's cartridge read through another board's script gives a wrong
// image (its checksum disagrees) or a wrong save.
TEST_F(Job, ReadingsTheReferencesRuleOutFail)
{
    const QString file = dir.filePath("wrong");
    // A LoROM read of a GSU-2 board from 80:8000: open bus.
    {
        unplug_all();
        const devsim::DeviceConfig config = shaped("yoshi");
        plug(config);
        out.lines.clear();
        run(JobKind::RomDump, devsim::Board::lorom, file, 0x200000, 0x8000);
        EXPECT_FALSE(read_file(file) == bytes(config.rom));
        EXPECT_EQ(read_file(file).left(16), QByteArray(16, char(0xFF)));
        EXPECT_EQ(out.lines.filter("Checksum: MISMATCH").size(), 1) << qPrintable(out.lines.join('\n'));
    }
    // A LoROM save read of a 64 KiB Super FX save: its first half twice.
    {
        unplug_all();
        devsim::DeviceConfig config = shaped("wintergold");
        for (size_t i = 0; i < config.sram.size(); ++i)
            config.sram[i] = uint8_t(i >> 8);
        plug(config);
        run(JobKind::SaveRead, devsim::Board::lorom, file, 0x200000, 0x10000);
        const QByteArray read = read_file(file);
        EXPECT_TRUE(read.left(0x8000) == bytes(config.sram).left(0x8000));
        EXPECT_TRUE(read.mid(0x8000) == bytes(config.sram).left(0x8000)) << "the first half again";
    }
    // Mega Man X2 read without 00:7F52 set for two ROM chips: from 1 MiB on, the first MiB again.
    {
        unplug_all();
        const devsim::DeviceConfig config = shaped("megamanx2");
        plug(config);
        out.lines.clear();
        run(JobKind::RomDump, devsim::Board::lorom, file, 0x180000, 0x2000);
        const QByteArray image = read_file(file);
        EXPECT_TRUE(image.left(0x100000) == bytes(config.rom).left(0x100000));
        EXPECT_TRUE(image.mid(0x100000) == bytes(config.rom).left(0x80000));
        EXPECT_EQ(out.lines.filter("Checksum: MISMATCH").size(), 1) << qPrintable(out.lines.join('\n'));
    }
    // Derby Stallion 96 read as plain LoROM from 80:8000: the third MiB first, flagged.
    {
        unplug_all();
        const devsim::DeviceConfig config = shaped("derby96");
        plug(config);
        out.lines.clear();
        run(JobKind::RomDump, devsim::Board::lorom, file, 0x300000, 0x8000);
        EXPECT_TRUE(read_file(file).left(0x100000) == bytes(config.rom).mid(0x200000));
        EXPECT_EQ(out.lines.filter("Checksum: MISMATCH").size(), 1) << qPrintable(out.lines.join('\n'));
    }
    // The BS-X's save read where a LoROM save is: the PSRAM, not the save.
    {
        unplug_all();
        devsim::DeviceConfig config = shaped("bsx");
        for (size_t i = 0; i < config.sram.size(); ++i)
            config.sram[i] = uint8_t(i >> 6);
        plug(config);
        run(JobKind::SaveRead, devsim::Board::lorom, file, 0x100000, 0x8000);
        EXPECT_FALSE(read_file(file) == bytes(config.sram));
        EXPECT_EQ(read_file(file).size(), 0x8000);
    }
    // Nintendo Power read as plain LoROM, without its registers: the menu over
    // and over, flagged (the menu's checksum is no plain sum).
    {
        unplug_all();
        const devsim::DeviceConfig config = shaped("npower");
        plug(config);
        out.lines.clear();
        run(JobKind::RomDump, devsim::Board::lorom, file, 0x400000, 0x2000);
        EXPECT_TRUE(read_file(file).mid(0x80000, 0x80000) == bytes(config.rom).left(0x80000));
        EXPECT_EQ(out.lines.filter("Checksum: MISMATCH").size(), 1) << qPrintable(out.lines.join('\n'));
    }
    // The OBC1's and the ST010's saves at 70:0000, where a LoROM save would be: open bus, flagged.
    for (const char *preset : {"metalcombat", "st010"}) {
        SCOPED_TRACE(preset);
        unplug_all();
        devsim::DeviceConfig config = shaped(preset);
        for (size_t i = 0; i < config.sram.size(); ++i)
            config.sram[i] = uint8_t(i * 5);
        plug(config);
        out.lines.clear();
        run(JobKind::SaveRead, devsim::Board::lorom, file, int(config.rom.size()), int(config.sram.size()));
        EXPECT_EQ(read_file(file), QByteArray(int(config.sram.size()), char(0xFF)));
        EXPECT_EQ(out.lines.filter("The save reads as all 0xFF").size(), 1);

        // And a write there, read back, does not pass for a success.
        write_file(file, QByteArray(int(config.sram.size()), 0x42));
        out.lines.clear();
        verify = true;
        run(JobKind::SaveWrite, devsim::Board::lorom, file, int(config.rom.size()), int(config.sram.size()));
        verify = false;
        EXPECT_EQ(out.errors.back(), 0);
        EXPECT_EQ(out.lines.filter("The save reads back differently").size(), 1) << qPrintable(out.lines.join('\n'));
    }
}

// A chip no board reads is named and its jobs refused at the door, before the
// device is asked, unless a board is picked by hand.
TEST_F(Job, AChipNoBoardReadsIsRefusedByNameUntilABoardIsPicked)
{
    const ChipInfo st018{0xF5, 0x02, nullptr, 0, "ST018", true, no_board, RomRule::exponent, SaveRule::header};
    devsim::Device &device = plug(cartridge(devsim::Board::lorom, 0x100000, 0x2000));
    JobOrder order;
    order.kind = JobKind::RomDump;
    order.board = find_board(board_lorom);
    order.rom_size = 0x100000;
    order.ram_size = 0x2000;
    order.chip = {&st018, 0xF5};
    QStringList said;
    const auto say = [&said](const QString &line) { said << line; };
    for (JobKind kind : {JobKind::RomDump, JobKind::SaveRead, JobKind::SaveWrite}) {
        said.clear();
        order.kind = kind;
        EXPECT_FALSE(admit_job(order, say));
        EXPECT_EQ(said, QStringList{"This cartridge has a ST018: its board is not supported, nothing was read."});
    }
    EXPECT_EQ(device.counters().executed, 0u);
    order.chip = {}; // picked by hand: past the chip, to the script (which this test has not installed)
    said.clear();
    admit_job(order, say);
    EXPECT_TRUE(said.filter("This cartridge has").isEmpty()) << qPrintable(said.join('\n'));
}

TEST_F(Job, LogLinesOfASuccessfulDumpAndSaveWrite)
{
    const devsim::DeviceConfig config = cartridge(devsim::Board::lorom, 0x20000, 0x2000);
    const std::vector<uint8_t> rom = config.rom;
    plug(config);
    const QString dump = dir.filePath("a.sfc");
    run(JobKind::RomDump, devsim::Board::lorom, dump, 0x20000, 0x2000);
    // The checksum summed is the one the ROM builder stamped in the header (ROM 0x7FDE).
    const int stamped = rom[0x7FDE] | rom[0x7FDF] << 8;
    EXPECT_EQ(out.lines, (QStringList{"Start dump rom...", "Dump rom finish.",
                                      QString("Checksum: OK (0x%1)").arg(stamped, 4, 16, QLatin1Char('0')),
                                      "Save file success." + dump,
                                      "File CRC: 0x" + QString::number(reference_crc32(rom), 16)}));

    // A longer save file is fine: its first ram_size bytes are written, after
    // the save they replace is backed up.
    out.lines.clear();
    const QString save = dir.filePath("long.srm");
    write_file(save, QByteArray(0x4000, 'x'));
    run(JobKind::SaveWrite, devsim::Board::lorom, save, 0x20000, 0x2000);
    ASSERT_EQ(backups().size(), 1);
    EXPECT_EQ(out.lines, (QStringList{"Read file :" + save, "Read 8192 Bytes",
                                      "The file holds 16384 bytes: its last 8192 are left out.", "Start dump save...",
                                      "Dump save finish.",
                                      "The cartridge's save is backed up in " + backups()[0], "Start write save...",
                                      "Write save finish."}));
}

// What each failure logs, that it ends as a failure, and that no file is
// created or changed by it.
TEST_F(Job, FailuresEndTheJobAndTouchNoFile)
{
    const QString existing = dir.filePath("keep.sfc");
    const QByteArray kept("the user's good file");
    const struct {
        const char *what;
        JobKind kind;
        QString file;
        std::function<void(Job &, JobOrder &)> arrange;
        QStringList lines; // the lines the job must end with
        bool whole = false; // ... and all it logs: the failure comes before the cartridge is read
    } cases[] = {
        {"no device", JobKind::RomDump, existing, [](Job &, JobOrder &) {}, {"Initialize device error."}},
        {"save file missing", JobKind::SaveWrite, dir.filePath("none.srm"),
         [](Job &t, JobOrder &) { t.plug(cartridge(devsim::Board::lorom, 0x20000, 0x2000)); },
         {"Read file :" + dir.filePath("none.srm"), "Open File error.", "No such file or directory"}},
        {"save file short", JobKind::SaveWrite, dir.filePath("short.srm"),
         [this](Job &t, JobOrder &) {
             t.plug(cartridge(devsim::Board::lorom, 0x20000, 0x2000));
             write_file(dir.filePath("short.srm"), QByteArray(8191, 1));
         },
         {"Read file :" + dir.filePath("short.srm"), "Read File error.",
          "The file holds 8191 bytes; the save RAM is 8192 bytes."}},
        {"script missing", JobKind::RomDump, existing,
         [](Job &t, JobOrder &o) {
             t.plug(cartridge(devsim::Board::lorom, 0x20000));
             o.script_path = "/nonexistent/sfc_lorom.nut";
         },
         {"dump core script error\n"}},
        {"folder not writable", JobKind::RomDump, dir.filePath("no/such/dir/a.sfc"),
         [](Job &t, JobOrder &) { t.plug(cartridge(devsim::Board::lorom, 0x20000)); },
         {"Save file error." + dir.filePath("no/such/dir/a.sfc"),
          "No such file or directory: a file of that name is left as it was."},
         true},
        {"device gone mid-dump", JobKind::RomDump, existing,
         [](Job &t, JobOrder &) {
             devsim::DeviceConfig config = cartridge(devsim::Board::lorom, 0x20000);
             // Gone as the second piece (81:8000) is read.
             config.faults.vanish_at_rom_offset = 0x018000;
             t.plug(config);
         },
         {"Start dump rom...", "Cartridge read at 0x818000 delivered 0 of 32768 bytes."}},
        {"device gone mid-save-read", JobKind::SaveRead, existing,
         [](Job &t, JobOrder &) {
             devsim::DeviceConfig config = cartridge(devsim::Board::lorom, 0x20000, 0x2000);
             // cmd_init, known bytes put in the reply area (the ROM window and an
             // exchange), the first piece, the second piece's command: gone.
             config.faults.vanish_after_commands = 5;
             t.plug(config);
         },
         {"Start dump save...", "SRAM read at 0x700000 delivered 1024 of 8192 bytes."}},
        {"a flash write, which no request starts", JobKind::FlashWrite, existing,
         [](Job &t, JobOrder &) { t.plug(cartridge(devsim::Board::lorom, 0x20000)); }, {"Unknow operate!"}},
        {"device in its bootloader", JobKind::RomDump, existing,
         [](Job &t, JobOrder &) {
             devsim::DeviceConfig config = cartridge(devsim::Board::lorom, 0x20000);
             config.mode = devsim::Mode::bootloader;
             t.plug(config);
         },
         {"Device in bootloader mode.\nPlease reinsert usb cable."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        unplug_all();
        write_file(existing, kept);
        out.lines.clear();
        JobOrder o = order(c.kind, record_of(devsim::Board::lorom), c.file, 0x20000, 0x2000);
        c.arrange(*this, o);
        run(o);
        EXPECT_EQ(c.whole ? out.lines : out.lines.mid(out.lines.size() - c.lines.size()), c.lines);
        EXPECT_EQ(out.last_two(), (QStringList{"progress 1/1", "error 0"}));
        EXPECT_EQ(read_file(existing), kept);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.sfc"} + (QFile::exists(dir.filePath("short.srm")) ? QStringList{"short.srm"} : QStringList{}));
    }
}

TEST_F(Job, CancelStopsAtTheNextTransferAndWritesNoFile)
{
    plug(cartridge(devsim::Board::lorom, 0x100000));
    QObject::connect(&worker, &FamicomThread::set_progress, &worker, &FamicomThread::canceled, Qt::DirectConnection);
    const QString dump = dir.filePath("c.sfc");
    run(JobKind::RomDump, devsim::Board::lorom, dump, 0x100000, 0x2000);
    EXPECT_EQ(out.lines.last(), "Canceled by user.");
    EXPECT_EQ(out.progress.front(), std::make_pair(0x8000, 0x100000)) << "one piece, then the stop";
    EXPECT_EQ(out.progress.size(), 2u);
    EXPECT_EQ(out.errors, std::vector<int>{0});
    EXPECT_FALSE(QFile::exists(dump));

    // The next job starts afresh.
    QObject::disconnect(&worker, &FamicomThread::set_progress, &worker, &FamicomThread::canceled);
    run(JobKind::RomDump, devsim::Board::lorom, dump, 0x100000, 0x2000);
    EXPECT_EQ(out.errors.back(), 1);
    EXPECT_FALSE(worker.cancel_requested);
}

// A Cancel pressed after the request started the job, before its run began,
// is kept: the run does not clear it.
TEST_F(Job, ACancelPressedAtOnceIsKept)
{
    plug(cartridge(devsim::Board::lorom, 0x100000));
    const QString dump = dir.filePath("early.sfc");
    start(order(JobKind::RomDump, record_of(devsim::Board::lorom), dump, 0x100000, 0));
    worker.canceled();
    ASSERT_TRUE(out.wait_for(worker));
    EXPECT_EQ(out.lines.last(), "Canceled by user.");
    EXPECT_EQ(out.errors.back(), 0);
    EXPECT_FALSE(QFile::exists(dump));
}

// The job holds the device from its start to its end: a job started while
// another feature holds it says so and touches nothing.
TEST_F(Job, AJobStartedWhileTheDeviceIsHeldTouchesNothing)
{
    devsim::Device &device = plug(cartridge(devsim::Board::lorom, 0x20000));
    ASSERT_TRUE(try_claim_device());
    EXPECT_FALSE(run(JobKind::RomDump, devsim::Board::lorom, dir.filePath("busy.sfc"), 0x20000, 0x2000));
    EXPECT_TRUE(device_claimed()) << "the holder's claim is not the job's to release";
    release_device();
    EXPECT_EQ(refused, QStringList{"The device is busy with another operation."});
    EXPECT_TRUE(out.errors.empty()) << "no run";
    EXPECT_EQ(device.counters().executed, 0u);
}

// Every board, every size of the profile's list: within the board's reach a
// dump is the image byte for byte; beyond it the job refuses at once, in one
// line, and leaves no file. Neither ever loops.
TEST_F(Job, EveryListedRomSizeDumpsExactlyOrIsRefused)
{
    // What each board's bus map reaches (devsim/README.md), spelt out here so
    // that a wrong reach in the board table does not move the test with it.
    // The Sufami Turbo's slots read the image put in the slot (-1: the board's own ROM).
    const struct {
        devsim::Board board;
        int code;
        const char *name;
        uint32_t reach;
        int slot = -1;
    } boards[] = {
        {devsim::Board::lorom, 1, "LOROM", 0x400000},     {devsim::Board::hirom, 2, "HIROM", 0x400000},
        {devsim::Board::exhirom, 3, "EXHIROM", 0x7E0000}, {devsim::Board::mbit96, 4, "96MROM", 0xC00000},
        {devsim::Board::homebrew, 5, "HOMEBREW", 0x400000}, {devsim::Board::spc7110, 6, "SPC7110", 0x900000},
        {devsim::Board::sa1, 7, "SA1", 0x400000},         {devsim::Board::superfx, 8, "SUPERFX", 0x200000},
        {devsim::Board::cx4, 9, "CX4", 0x200000},         {devsim::Board::obc1, 10, "OBC1", 0x200000},
        {devsim::Board::st010, 11, "ST010", 0x400000},    {devsim::Board::datapack, 12, "DATAPACK", 0x300000},
        {devsim::Board::bsx, 13, "BSX", 0x100000},        {devsim::Board::npower, 14, "NPOWER", 0x400000},
        {devsim::Board::sufami, 15, "SUFAMI-BIOS", 0x40000},
        {devsim::Board::sufami, 16, "SUFAMI-A", 0x100000, 0},
        {devsim::Board::sufami, 17, "SUFAMI-B", 0x100000, 1},
    };
    for (const auto &[board, code, name, reach, slot] : boards) {
        for (const ComboItem &size : romSizeItems) {
            SCOPED_TRACE(std::string(name) + " " + size.label);
            unplug_all();
            devsim::DeviceConfig config;
            config.board = board;
            std::vector<uint8_t> &image = slot < 0 ? config.rom : config.inserted[size_t(slot)].rom;
            image.resize(size_t(size.value));
            for (size_t i = 0; i < image.size(); ++i)
                image[i] = uint8_t(i * 13 + (i >> 10) * 7 + (i >> 20));
            if (slot >= 0) // a mini-cart, as its first bytes say
                std::memcpy(image.data(), "BANDAI SFC-ADX", 14);
            const std::vector<uint8_t> rom = image;
            devsim::Device &device = plug(std::move(config));

            const QString dump = dir.filePath("size.sfc");
            QFile::remove(dump);
            out.lines.clear();
            const bool ran = run(JobKind::RomDump, *find_board(code), dump, size.value, 0x2000);
            if (uint32_t(size.value) <= reach) {
                EXPECT_TRUE(ran);
                EXPECT_EQ(out.errors.back(), 1);
                EXPECT_TRUE(read_file(dump) == bytes(rom)) << "the dump differs from the image";
            } else {
                EXPECT_EQ(refused, QStringList{QString("The %1 board reaches %2 Mbit of ROM; the profile asks for %3.")
                                                   .arg(name)
                                                   .arg(reach / 0x20000)
                                                   .arg(size.label)});
                EXPECT_FALSE(ran);
                EXPECT_FALSE(QFile::exists(dump));
                EXPECT_EQ(device.counters().executed, 0u) << "refused before the device is asked";
            }
        }
    }
}

TEST_F(Job, SaveSizesBeyondTheBoardsReachAreRefused)
{
    const struct {
        devsim::Board board;
        uint32_t rom_size;
        const char *line;
    } cases[] = {
        {devsim::Board::spc7110, 0x200000, "The SPC7110 board reaches 8 K of save RAM; the profile asks for 32 K."},
        {devsim::Board::cx4, 0x200000, "The CX4 board has no save RAM."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        unplug_all();
        plug(cartridge(c.board, c.rom_size));
        const QString save = dir.filePath("big.srm");
        write_file(save, QByteArray(0x8000, 1));
        for (JobKind kind : {JobKind::SaveRead, JobKind::SaveWrite}) {
            EXPECT_FALSE(run(kind, c.board, save, int(c.rom_size), 0x8000));
            EXPECT_EQ(refused, QStringList{c.line});
        }
        EXPECT_EQ(read_file(save), QByteArray(0x8000, 1));
    }
}

// A board script whose map ends before the job does: the shared walker raises
// an error instead of stepping by nothing for ever, and the job fails.
TEST_F(Job, AWalkerAtTheEndOfItsMapRaisesAnError)
{
    plug(cartridge(devsim::Board::lorom, 0x100000));
    ASSERT_TRUE(QFile::copy(SFC_MAPPER_DIR "/sfc_common.nut", dir.filePath("sfc_common.nut")));
    write_file(dir.filePath("short.nut"), "local src = getstackinfos(1).src, dir = \"\";\n"
                                          "foreach (i, c in src) if (c == '/') dir = src.slice(0, i + 1);\n"
                                          "dofile(dir + \"sfc_common.nut\");\n"
                                          "function rom_at(o) { return [0xC00000 + o, 0x18000 - o]; }\n");
    const QString dump = dir.filePath("short.sfc");
    JobOrder o = order(JobKind::RomDump, record_of(devsim::Board::hirom), dump, 0x20000, 0);
    o.script_path = dir.filePath("short.nut");
    run(o);
    EXPECT_TRUE(out.lines.join('\n').contains("the board's map ends at offset 0x18000 of 0x20000 bytes"))
        << qPrintable(out.lines.join('\n'));
    EXPECT_EQ(out.errors, std::vector<int>{0});
    EXPECT_FALSE(QFile::exists(dump));
}

// In its bootloader the device does not drive the cartridge bus: no job runs,
// no file is touched and nothing reaches the cartridge.
TEST_F(Job, NoJobRunsOnADeviceInItsBootloader)
{
    const QString file = dir.filePath("keep.srm");
    const QByteArray kept(0x2000, 0x5C);
    for (JobKind kind : {JobKind::RomDump, JobKind::SaveRead, JobKind::SaveWrite}) {
        SCOPED_TRACE(int(kind));
        unplug_all();
        devsim::DeviceConfig config = cartridge(devsim::Board::lorom, 0x20000, 0x2000);
        config.mode = devsim::Mode::bootloader;
        devsim::Device &device = plug(config);
        write_file(file, kept);
        out.lines.clear();
        run(kind, devsim::Board::lorom, file, 0x20000, 0x2000);
        EXPECT_EQ(out.lines, QStringList{"Device in bootloader mode.\nPlease reinsert usb cable."});
        EXPECT_EQ(out.errors.back(), 0);
        EXPECT_EQ(read_file(file), kept);
        EXPECT_EQ(device.counters().executed, 1u) << "cmd_init only";
    }
}

// A save read never saves a reply the device may not have written.
TEST_F(Job, SaveReadsTakeNoStaleReply)
{
    const QString save = dir.filePath("game.srm");
    const QByteArray old("the user's older save");
    const struct {
        const char *what;
        unsigned stale;
        bool saved;
    } cases[] = {
        // The first reply cannot be told from what the area held before, so
        // known bytes go there and the piece is asked again.
        {"one stale reply: asked again", 1, true},
        // ... and then the known bytes do not show: a stale reply seen.
        {"two in a row", 2, false},
        {"every reply stale", devsim::Faults::every, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        unplug_all();
        devsim::DeviceConfig config = cartridge(devsim::Board::lorom, 0x20000, 0x2000);
        for (size_t i = 0; i < config.sram.size(); ++i)
            config.sram[i] = uint8_t(i * 5 + (i >> 10));
        config.faults.stale_replies = c.stale;
        const std::vector<uint8_t> sram = config.sram;
        plug(config);
        write_file(save, old);
        out.lines.clear();
        run(JobKind::SaveRead, devsim::Board::lorom, save, 0x20000, 0x2000);
        if (c.saved) {
            EXPECT_EQ(read_file(save), bytes(sram));
            EXPECT_EQ(out.errors.back(), 1);
        } else {
            EXPECT_EQ(out.lines.last(), "SRAM read at 0x700000 got a reply that cannot be told from the one before: "
                                        "the device may not have answered.");
            EXPECT_EQ(read_file(save), old);
            EXPECT_EQ(out.errors.back(), 0);
        }
    }
}

// Before a save write replaces the cartridge's save, the save is read and kept
// in the data folder; without a complete backup nothing is written.
TEST_F(Job, ASaveWriteKeepsTheSaveItReplaces)
{
    devsim::DeviceConfig config = cartridge(devsim::Board::lorom, 0x20000, 0x2000);
    for (size_t i = 0; i < config.sram.size(); ++i)
        config.sram[i] = uint8_t(i * 3 + (i >> 8));
    const std::vector<uint8_t> before = config.sram;
    devsim::Device &device = plug(config);
    const QString fresh = dir.filePath("fresh.srm");
    write_file(fresh, QByteArray(0x2000, 0x42));

    // The backups' folder cannot be made: refused, the cartridge untouched.
    const QString folder = data_folder() + "/saves";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
    write_file(folder, "a file where the folder would be");
    run(JobKind::SaveWrite, devsim::Board::lorom, fresh, 0x20000, 0x2000);
    EXPECT_TRUE(out.lines.last().startsWith("The cartridge's save could not be backed up to " + folder + "/DEVSIM TEST CART "))
        << qPrintable(out.lines.last());
    EXPECT_TRUE(out.lines.last().endsWith(".srm (its folder cannot be made): nothing was written to the cartridge."))
        << qPrintable(out.lines.last());
    EXPECT_EQ(out.errors.back(), 0);
    EXPECT_EQ(device.sram(), before);
    QFile::remove(folder);

    // Twice: each write keeps the save it replaced, under a name of its own.
    run(JobKind::SaveWrite, devsim::Board::lorom, fresh, 0x20000, 0x2000);
    EXPECT_EQ(out.errors.back(), 1);
    write_file(fresh, QByteArray(0x2000, 0x43));
    run(JobKind::SaveWrite, devsim::Board::lorom, fresh, 0x20000, 0x2000);
    EXPECT_EQ(out.errors.back(), 1);
    EXPECT_EQ(bytes(device.sram()), QByteArray(0x2000, 0x43));
    const QStringList kept = backups();
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(read_file(kept[0]), bytes(before));
    EXPECT_EQ(read_file(kept[1]), QByteArray(0x2000, 0x42));
}

// A save write cut off part way says where writing stopped, that the save is
// now partly written, and where the save it replaced is kept.
TEST_F(Job, AnInterruptedSaveWriteSaysWhereItStopped)
{
    devsim::DeviceConfig config = cartridge(devsim::Board::lorom, 0x20000, 0x2000);
    for (size_t i = 0; i < config.sram.size(); ++i)
        config.sram[i] = uint8_t(i * 3 + (i >> 8));
    const std::vector<uint8_t> before = config.sram;
    // cmd_init and the header area's window (2; the SRAM-size byte is read
    // through the same window); the backup: known bytes put in the reply area
    // (one exchange), eight exchanges; then ten of the 32 blocks.
    config.faults.vanish_after_commands = 21;
    devsim::Device &device = plug(config);
    const QString fresh = dir.filePath("fresh.srm");
    write_file(fresh, QByteArray(0x2000, 0x42));
    run(JobKind::SaveWrite, devsim::Board::lorom, fresh, 0x20000, 0x2000);
    ASSERT_EQ(backups().size(), 1);
    EXPECT_EQ(out.lines.mid(out.lines.size() - 2),
              (QStringList{"SRAM write stopped at save offset 0xa00 (bus address 0x700a00): the cartridge's save is "
                           "now partly written.",
                           "The save the cartridge held before is kept in " + backups()[0]}));
    EXPECT_EQ(out.errors.back(), 0);
    EXPECT_EQ(read_file(backups()[0]), bytes(before));
    std::vector<uint8_t> partly = before;
    std::fill_n(partly.begin(), 0xA00, 0x42);
    EXPECT_EQ(device.sram(), partly);
}

// After a dump: the title table's known dump of the identified title, and the
// DAT files of known-good dumps in the data folder, by CRC-32, size and SHA-1.
// A file that cannot be read is named; the others are still used.
TEST_F(Job, DumpsAreComparedWithKnownGoodDumps)
{
    devsim::DeviceConfig config = cartridge(devsim::Board::lorom, 0x40000);
    const std::vector<uint8_t> rom = config.rom;
    plug(config);
    const QString crc = QString::number(reference_crc32(rom), 16);
    const QString sha1 = QCryptographicHash::hash(bytes(rom), QCryptographicHash::Sha1).toHex();
    const auto dat = [](const QString &set, const QString &game, int size, const QString &crc, const QString &sha1) {
        return QString("<?xml version=\"1.0\"?>\n<datafile>\n<header><name>%1</name></header>\n"
                       "<game name=\"%2\"><description>%2</description>"
                       "<rom name=\"%2.sfc\" size=\"%3\" crc=\"%4\" sha1=\"%5\"/></game>\n</datafile>\n")
            .arg(set, game)
            .arg(size)
            .arg(crc, sha1)
            .toUtf8();
    };
    ASSERT_TRUE(QDir().mkpath(dat_folder()));
    write_file(dat_folder() + "/good.dat", dat("Test Set (2026)", "Test Cart (World)", 0x40000, crc, sha1));
    write_file(dat_folder() + "/near.xml", dat("Near Set", "Near Miss", 0x20000, crc, sha1));
    write_file(dat_folder() + "/broken.dat", "<datafile><header><name>x</name></header><game name=\"a\"><rom ");
    const QString dump = dir.filePath("known.sfc");
    run(JobKind::RomDump, devsim::Board::lorom, dump, 0x40000, 0x2000);
    EXPECT_EQ(out.errors.back(), 1);
    EXPECT_TRUE(out.lines.filter("DAT file broken.dat cannot be read: ").size() == 1) << qPrintable(out.lines.join('\n'));
    EXPECT_EQ(out.lines.filter("Verified: "), QStringList{"Verified: Test Cart (World) (Test Set (2026), good.dat)"});
    EXPECT_TRUE(worker.outcome.dump.verified);

    EXPECT_TRUE(out.lines.contains("The DAT's name for this file: Test Cart (World).sfc"));
    EXPECT_EQ(worker.outcome.dump.dat_file, "Test Cart (World).sfc");

    // A near miss alone is not this dump, but it is said: the same CRC with
    // another size, or with another SHA-1.
    QFile::remove(dat_folder() + "/good.dat");
    run(JobKind::RomDump, devsim::Board::lorom, dump, 0x40000, 0x2000);
    EXPECT_EQ(out.lines.last(), "CRC matches Near Miss (Near Set, near.xml), but the DAT lists 131072 bytes and the dump has "
                                "262144: an overdump, or another revision.");
    EXPECT_FALSE(worker.outcome.dump.verified);
    write_file(dat_folder() + "/near.xml", dat("Near Set", "Near Miss", 0x40000, crc, QString(40, 'e')));
    run(JobKind::RomDump, devsim::Board::lorom, dump, 0x40000, 0x2000);
    EXPECT_EQ(out.lines.last(), "CRC matches Near Miss (Near Set, near.xml), but the SHA-1 differs: a bad read, or another "
                                "revision.");
    EXPECT_FALSE(worker.outcome.dump.verified);
    write_file(dat_folder() + "/near.xml", dat("Near Set", "Other Game", 0x40000, "00000000", QString()));
    run(JobKind::RomDump, devsim::Board::lorom, dump, 0x40000, 0x2000);
    EXPECT_EQ(out.lines.last(), "Not in the loaded DAT files.") << "another CRC is no near miss";

    // A cartridge the title table knows, whose bytes are not the known dump's.
    unplug_all();
    config = cartridge(devsim::Board::lorom, 0x80000);
    devsim::force_header_area_crc(config.rom, devsim::Board::lorom, 0xEDC99FF3);
    plug(config);
    run(JobKind::RomDump, devsim::Board::lorom, dump, 0x80000, 0x2000);
    EXPECT_TRUE(out.lines.contains("CRC differs from the known dump of Super Mario World (USA) (0xb19ed489)."));
    EXPECT_TRUE(worker.outcome.dump.known_dump_differs);
    EXPECT_EQ(out.errors.back(), 1) << "said, not a failure";
}

// A read whose tail is neither a mirror nor open bus: its own bytes do not
// vouch for it, but a loaded DAT that lists its first bytes does, and the
// file is that prefix. Without the DAT, or with a SHA-1 that differs, it is
// kept whole and flagged.
TEST_F(Job, ADatDecidesThePrefixWhereTheImageDoesNot)
{
    devsim::RomSpec recipe;
    recipe.title = "TAIL CART";
    const std::vector<uint8_t> real = devsim::build_rom(recipe); // 8 Mbit, its header says so
    devsim::DeviceConfig config;
    config.rom = real;
    uint32_t state = 7; // what the board shows past it: neither mirror nor open bus
    for (size_t i = 0; i < 0x100000; ++i) {
        state = state * 1103515245u + 12345u;
        config.rom.push_back(uint8_t(state >> 16));
    }
    plug(config);
    const QString crc = QString::number(reference_crc32(real), 16);
    const QString sha1 = QCryptographicHash::hash(bytes(real), QCryptographicHash::Sha1).toHex();
    const auto dat = [](const QString &sha1_given, const QString &crc_given) {
        return QString("<datafile><header><name>Prefix Set</name></header><game name=\"Tail Cart (World)\">"
                       "<rom name=\"Tail Cart (World).sfc\" size=\"1048576\" crc=\"%1\" sha1=\"%2\"/></game>"
                       "</datafile>")
            .arg(crc_given, sha1_given)
            .toUtf8();
    };
    ASSERT_TRUE(QDir().mkpath(dat_folder()));
    const QString dump = dir.filePath("tail.sfc");
    const struct {
        const char *what;
        QByteArray dat; // empty: none
        bool cut;
    } cases[] = {
        {"a DAT lists the first 8 Mbit", dat(sha1, crc), true},
        {"... without a SHA-1", dat(QString(), crc), true},
        {"... with another SHA-1", dat(QString(40, 'e'), crc), false},
        {"no DAT", QByteArray(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(dat_folder() + "/prefix.dat");
        if (!c.dat.isEmpty())
            write_file(dat_folder() + "/prefix.dat", c.dat);
        out.lines.clear();
        run(JobKind::RomDump, devsim::Board::lorom, dump, 0x200000, 0x2000);
        EXPECT_EQ(out.errors.back(), 1);
        if (c.cut) {
            EXPECT_EQ(out.lines.filter("The DAT lists"),
                      QStringList{"The DAT lists the first 1048576 bytes of this read as Tail Cart (World) (Prefix Set, prefix.dat): "
                                  "saved at 8 Mbit."});
            EXPECT_TRUE(read_file(dump) == bytes(real)) << qPrintable(out.lines.join('\n'));
            EXPECT_EQ(out.lines.filter("Checksum: OK").size(), 1) << qPrintable(out.lines.join('\n'));
            EXPECT_TRUE(out.lines.contains("Verified: Tail Cart (World) (Prefix Set, prefix.dat)"));
            EXPECT_TRUE(worker.outcome.dump.trimmed);
        } else {
            EXPECT_TRUE(out.lines.filter("The DAT lists").isEmpty());
            EXPECT_TRUE(read_file(dump) == bytes(config.rom));
            EXPECT_EQ(out.lines.filter("Checksum: MISMATCH").size(), 1) << qPrintable(out.lines.join('\n'));
            EXPECT_FALSE(worker.outcome.dump.trimmed);
        }
    }
}

// The boards that do not mirror read at their headers' sizes: the open bus
// past the cartridge (held or 0xFF), after Street Fighter II Turbo's repeated
// top part, is cut on the same evidence as a mirror and said the same way.
TEST_F(Job, OpenBusTailsOfBoardsThatDoNotMirrorAreCut)
{
    const struct {
        const char *preset;
        devsim::Board board;
        int header_size;
        const char *line;
    } cases[] = {
        {"rockmanx", devsim::Board::lorom_2a0n, 0x200000,
         "Overdump: the image repeats past 12 Mbit, where its checksum matches the header: saved at 12 Mbit (1572864 "
         "bytes)."},
        {"sf2turbo", devsim::Board::hirom_3j0n, 0x400000,
         "Overdump: the image repeats past 20 Mbit, where its checksum matches the header: saved at 20 Mbit (2621440 "
         "bytes)."},
    };
    for (const auto &c : cases) {
        for (const devsim::OpenBus open_bus : {devsim::OpenBus::held, devsim::OpenBus::pulled_up}) {
            SCOPED_TRACE(std::string(c.preset) + (open_bus == devsim::OpenBus::held ? " held" : " 0xFF"));
            unplug_all();
            devsim::DeviceConfig config = shaped(c.preset);
            config.open_bus = open_bus;
            plug(config);
            const QString dump = dir.filePath("tail.sfc");
            out.lines.clear();
            run(JobKind::RomDump, c.board, dump, c.header_size, 0);
            EXPECT_EQ(out.errors.back(), 1);
            EXPECT_TRUE(out.lines.contains(c.line)) << qPrintable(out.lines.join('\n'));
            EXPECT_EQ(out.lines.filter("Checksum: OK").size(), 1);
            EXPECT_TRUE(read_file(dump) == bytes(config.rom));
        }
    }
}

// "Verify the data after writing": the save is read back and compared; a
// cell that did not take fails the job.
TEST_F(Job, VerifyAfterWriteCatchesABadWrite)
{
    const QString fresh = dir.filePath("fresh.srm");
    write_file(fresh, QByteArray(0x2000, 0x5A));
    for (const bool dead_cell : {false, true}) {
        SCOPED_TRACE(dead_cell);
        unplug_all();
        devsim::DeviceConfig config = cartridge(devsim::Board::lorom, 0x20000, 0x2000);
        if (dead_cell)
            config.faults.dead_sram_byte = 0x123;
        plug(config);
        verify = true;
        run(JobKind::SaveWrite, devsim::Board::lorom, fresh, 0x20000, 0x2000);
        verify = false;
        if (dead_cell) {
            EXPECT_EQ(out.lines.mid(out.lines.size() - 2),
                      (QStringList{"The save reads back differently from save offset 0x123 on: 1 of 8192 bytes differ.",
                                   "The save the cartridge held before is kept in " + worker.outcome.save.backup}));
            EXPECT_EQ(out.errors.back(), 0);
        } else {
            EXPECT_EQ(out.lines.last(), "The save reads back as written.");
            EXPECT_EQ(out.errors.back(), 1);
        }
    }
}

// A dump or a save read ends only in a regular file, or in a name nothing has
// yet: whatever else a name reaches (a FIFO, a folder, either through a link)
// is refused before the device is asked, and left as it was.
TEST_F(Job, TargetsThatAreNoRegularFilesAreRefusedBeforeTheDeviceIsAsked)
{
    const QString fifo = dir.filePath("fifo"), link = dir.filePath("link.sfc"), folder = dir.filePath("folder");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, link));
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        QString file, line;
    } cases[] = {
        {"", "No file name was given: nothing was read."},
        {fifo, fifo + " is not a regular file: nothing was read or written."},
        {link, link + " is not a regular file: nothing was read or written."},
        {folder, folder + " is not a regular file: nothing was read or written."},
    };
    for (const auto &c : cases) {
        for (JobKind kind : {JobKind::RomDump, JobKind::SaveRead}) {
            SCOPED_TRACE(qPrintable(c.file + " " + QString::number(int(kind))));
            unplug_all();
            devsim::Device &device = plug(cartridge(devsim::Board::lorom, 0x20000, 0x2000));
            out.lines.clear();
            run(kind, devsim::Board::lorom, c.file, 0x20000, 0x2000);
            EXPECT_EQ(out.lines, QStringList{c.line});
            EXPECT_EQ(out.errors.back(), 0);
            EXPECT_EQ(device.counters().executed, 0u);
        }
    }
    EXPECT_TRUE(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile()) << "still a FIFO";
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// A save file that is a FIFO with no writer (or a link to one) is refused at
// once: the job never waits in the open, and nothing reaches the cartridge.
TEST_F(Job, ASaveFileThatIsNoRegularFileIsRefusedWithoutWaiting)
{
    const QString fifo = dir.filePath("save.srm"), link = dir.filePath("link.srm");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, link));
    for (const QString &name : {fifo, link}) {
        SCOPED_TRACE(qPrintable(name));
        unplug_all();
        devsim::DeviceConfig config = cartridge(devsim::Board::lorom, 0x20000, 0x2000);
        config.sram.assign(0x2000, 0x77);
        devsim::Device &device = plug(config);
        out.lines.clear();
        run(JobKind::SaveWrite, devsim::Board::lorom, name, 0x20000, 0x2000);
        EXPECT_EQ(out.lines.mid(out.lines.size() - 3),
                  (QStringList{"Read file :" + name, "Open File error.", name + " is not a regular file."}));
        EXPECT_EQ(out.errors.back(), 0);
        EXPECT_EQ(device.sram(), std::vector<uint8_t>(0x2000, 0x77));
    }
}

// Info records a cartridge without save RAM; no save job runs on it.
TEST_F(Job, NoSaveJobRunsOnACartridgeWithoutSaveRam)
{
    const QString save = dir.filePath("none.srm");
    write_file(save, QByteArray(0x2000, 1));
    for (JobKind kind : {JobKind::SaveRead, JobKind::SaveWrite}) {
        unplug_all();
        devsim::Device &device = plug(cartridge(devsim::Board::lorom, 0x20000, 0));
        EXPECT_FALSE(run(kind, devsim::Board::lorom, save, 0x20000, 0));
        EXPECT_EQ(refused, QStringList{"This cartridge has no save RAM."});
        EXPECT_EQ(device.counters().executed, 0u);
    }
    EXPECT_EQ(read_file(save), QByteArray(0x2000, 1));
}

// A save that reads as one byte value throughout is kept, but flagged: a save
// never written may be blank, and so does open bus read.
TEST_F(Job, ASaveThatReadsAllAlikeIsKeptButFlagged)
{
    const struct {
        uint8_t fill;
        bool alike;
        const char *line;
    } cases[] = {
        {0xFF, true, "The save reads as all 0xFF: the board or the RAM size may be wrong."},
        {0x00, true, "The save reads as all 0x00: the board or the RAM size may be wrong."},
        {0x5A, true, nullptr},
        {0x00, false, nullptr},
    };
    const QString save = dir.filePath("blank.srm");
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.fill));
        unplug_all();
        devsim::DeviceConfig config = cartridge(devsim::Board::lorom, 0x20000, 0x2000);
        config.sram.assign(0x2000, c.fill);
        if (!c.alike)
            config.sram[0x1FFF] = 1;
        const std::vector<uint8_t> sram = config.sram;
        plug(config);
        out.lines.clear();
        run(JobKind::SaveRead, devsim::Board::lorom, save, 0x20000, 0x2000);
        EXPECT_EQ(out.errors.back(), 1);
        EXPECT_EQ(read_file(save), bytes(sram));
        EXPECT_EQ(worker.outcome.save.blank, c.line != nullptr);
        EXPECT_EQ(out.lines.filter("The save reads as all"), c.line ? QStringList{c.line} : QStringList{});
    }
}

// Cancel pressed while a save is being written: the console says where the
// write stopped and where the save it replaced is kept, which the backup holds.
TEST_F(Job, ACancelInTheMiddleOfASaveWriteSaysWhereItStopped)
{
    devsim::DeviceConfig config = cartridge(devsim::Board::lorom, 0x20000, 0x8000);
    for (size_t i = 0; i < config.sram.size(); ++i)
        config.sram[i] = uint8_t(i * 3 + (i >> 8));
    const std::vector<uint8_t> before = config.sram;
    devsim::Device &device = plug(config);
    const QString fresh = dir.filePath("fresh.srm");
    write_file(fresh, QByteArray(0x8000, 0x42));

    // Once the first 8 KiB piece of the write is in, Cancel.
    std::atomic<bool> writing{false};
    const auto armed = QObject::connect(&worker, &FamicomThread::log, &worker, [&](const QString &line) {
        writing = writing || line == "Start write save...";
    }, Qt::DirectConnection);
    const auto cancel = QObject::connect(&worker, &FamicomThread::set_progress, &worker, [&](int ile, int) {
        if (writing && ile > 0)
            worker.canceled();
    }, Qt::DirectConnection);
    run(JobKind::SaveWrite, devsim::Board::lorom, fresh, 0x20000, 0x8000);
    QObject::disconnect(armed);
    QObject::disconnect(cancel);

    ASSERT_EQ(backups().size(), 1);
    EXPECT_EQ(out.lines.mid(out.lines.size() - 2),
              (QStringList{"Canceled by user.\nSRAM write stopped at save offset 0x2000: the cartridge's save is now "
                           "partly written.",
                           "The save the cartridge held before is kept in " + backups()[0]}));
    EXPECT_EQ(out.errors.back(), 0);
    EXPECT_EQ(read_file(backups()[0]), bytes(before));
    std::vector<uint8_t> partly = before;
    std::fill_n(partly.begin(), 0x2000, 0x42);
    EXPECT_EQ(device.sram(), partly);
}

// Another program using the device: said, and nothing is sent. No device: said,
// and known to the caller (sfc-cli's exit status).
TEST_F(Job, AnotherProgramOnTheDeviceOrNoDevice)
{
    devsim::Device &device = plug(cartridge(devsim::Board::lorom, 0x20000, 0x2000));
    backend->hold_elsewhere('D', true);
    run(JobKind::RomDump, devsim::Board::lorom, dir.filePath("held.sfc"), 0x20000, 0x2000);
    EXPECT_EQ(out.lines, QStringList{"The device is busy with another operation."});
    EXPECT_EQ(device.counters().executed, 0u);
    EXPECT_FALSE(worker.outcome.no_device);
    EXPECT_FALSE(QFile::exists(dir.filePath("held.sfc")));

    unplug_all();
    out.lines.clear();
    run(JobKind::RomDump, devsim::Board::lorom, dir.filePath("none.sfc"), 0x20000, 0x2000);
    EXPECT_EQ(out.lines, QStringList{"Initialize device error."});
    EXPECT_TRUE(worker.outcome.no_device);
}

// DAT files as users have them: a name that is a FIFO or a link to one is
// named and never waited for; a game a DAT lists twice is named once, on one
// line.
TEST_F(Job, DatFilesThatAreNoRegularFilesAreNamedAndNeverWaitedFor)
{
    devsim::DeviceConfig config = cartridge(devsim::Board::lorom, 0x40000);
    const std::vector<uint8_t> rom = config.rom;
    plug(config);
    ASSERT_TRUE(QDir().mkpath(dat_folder()));
    const QString fifo = dat_folder() + "/fifo.dat";
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, dat_folder() + "/link.xml"));
    const QString entry = QString("<rom name=\"x.sfc\" size=\"%1\" crc=\"%2\"/>")
                              .arg(rom.size())
                              .arg(reference_crc32(rom), 8, 16, QLatin1Char('0'));
    write_file(dat_folder() + "/twice.dat",
               ("<datafile><header><name>Set&#10;Two</name></header><game name=\"Two&#13;&#10;Lines\">" + entry +
                entry + "</game><game name=\"Two&#13;&#10;Lines\">" + entry + "</game></datafile>")
                   .toUtf8());
    run(JobKind::RomDump, devsim::Board::lorom, dir.filePath("game.sfc"), 0x40000, 0x2000);
    EXPECT_EQ(out.errors.back(), 1);
    EXPECT_TRUE(out.lines.contains("DAT file fifo.dat cannot be read: " + fifo + " is not a regular file."))
        << qPrintable(out.lines.join('\n'));
    EXPECT_TRUE(out.lines.contains("DAT file link.xml cannot be read: " + dat_folder() + "/link.xml is not a regular file."));
    EXPECT_EQ(out.lines.filter("Verified"), QStringList{"Verified: Two  Lines (Set Two, twice.dat)"});
}

// The simulated SPC7110 holds the script to 00:4834: the board's script with
// the register left at its power-up value reads chunk 0 over again past the
// first MiB of data ROM, and the checksum says so.
TEST_F(Job, AnSpc7110ScriptThatLeaves4834AloneGetsRepeatedData)
{
    devsim::DeviceConfig config = cartridge(devsim::Board::spc7110, 0x500000, 0x2000);
    const std::vector<uint8_t> rom = config.rom;
    plug(config);
    ASSERT_TRUE(QFile::copy(SFC_MAPPER_DIR "/sfc_common.nut", dir.filePath("sfc_common.nut")));
    QByteArray script = read_file(SFC_MAPPER_DIR "/sfc_spc7110.nut");
    ASSERT_EQ(script.count("cpu_write(d, 0x4834, "), 2);
    script.replace("cpu_write(d, 0x4834, ", "print(");
    write_file(dir.filePath("sfc_spc7110.nut"), script);

    const QString dump = dir.filePath("repeated.sfc");
    JobOrder o = order(JobKind::RomDump, record_of(devsim::Board::spc7110), dump, 0x500000, 0);
    o.script_path = dir.filePath("sfc_spc7110.nut");
    run(o);
    const QByteArray image = read_file(dump);
    ASSERT_EQ(image.size(), 0x500000);
    EXPECT_TRUE(image.left(0x200000) == bytes(rom).left(0x200000)) << "program ROM and data chunk 0";
    EXPECT_TRUE(image.mid(0x200000, 0x100000) == bytes(rom).mid(0x100000, 0x100000)) << "chunk 1 shows chunk 0";
    EXPECT_EQ(out.lines.filter("Checksum: MISMATCH").size(), 1) << qPrintable(out.lines.join('\n'));
}
