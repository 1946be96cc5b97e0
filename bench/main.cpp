// sfc-bench-dump: how close cartridge jobs come to bare reads of the same
// bytes from the same device, and how much memory they take. bench/run mounts
// the volumes and runs it; see bench/README.md.
//
//   sfc-bench-dump prepare DIR MEDIA_DIR
//       writes the cartridges into DIR and prints the volumes to mount (the
//       one behind fusefat in MEDIA_DIR)
//   sfc-bench-dump measure DIR MAPPER_DIR
//       measures against the mounted volumes and prints the figures
//   sfc-bench-dump digests
//       prints only the digests' rates, which need no device
#include "bench/cartridges.h"
#include "bench/comparison.h"
#include "bench/digests.h"
#include "bench/job_runner.h"
#include "bench/memory.h"
#include "bench/raw_reads.h"

#include "common/boards.h"
#include "devlink/devlink.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

using bench::Cartridge;
using bench::Comparison;
using bench::JobTiming;
using bench::Setting;

// Pairs per comparison: enough for a median under the other builds' load,
// few enough to stay within a minute.
constexpr int repetitions = 7;
constexpr double mebibyte = 1024.0 * 1024.0;
// The goals bench/README.md reports on.
// A dump at 0.95 of its bare reads at least, 0.97 the aim; a save at 0.90.
constexpr double dump_goal = 0.95, dump_aim = 0.97, save_goal = 0.90, memory_goal = 1.1;

bool file_holds(const QString &path, const std::vector<uint8_t> &expected)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    return size_t(bytes.size()) == expected.size() &&
           std::memcmp(bytes.constData(), expected.data(), expected.size()) == 0;
}

// A job and the bare reads that move the same bytes, on one volume.
struct Task {
    Comparison comparison;
    const Cartridge &on;
    const Setting &setting;
    JobKind kind;
    const std::vector<uint8_t> &expected;
    std::function<bool(uint8_t *)> bare;
    int passes = 1; // a dump that reads the cartridge this many times and compares
};

class Bench {
public:
    Bench(const std::string &dir, const QString &mapper_dir)
        : output_(QString::fromStdString(dir) + "/job-output.bin"),
          save_source_(QString::fromStdString(dir) + "/save-source.srm"), mapper_dir_(mapper_dir)
    {
        // Save writes keep the saves they replace in the data folder: this run's own.
        qputenv("XDG_DATA_HOME", (dir + "/data").c_str());
    }

    bool find_volumes() const
    {
        std::vector<std::pair<const Cartridge *, const Setting *>> volumes = {{&bench::hirom, &bench::through_fat}};
        for (const Cartridge &c : bench::cartridges)
            for (const Setting &s : bench::settings)
                volumes.push_back({&c, &s});
        for (const auto &v : volumes)
            if (!bench::letter_of(*v.first, *v.second)) {
                std::cerr << "sfc-bench-dump: no volume labelled " << bench::volume_label(*v.first, *v.second)
                          << " is mounted\n";
                return false;
            }
        return true;
    }

    // The first job of the process, a capped 12 MiB dump, before anything else
    // has been allocated and freed or any library's pages have been touched.
    bool measure_first_job()
    {
        idle_ = bench::resident_bytes();
        const uint64_t idle_file = bench::file_resident_bytes();
        peak_reset_ = bench::reset_peak_resident();
        const JobTiming t = run_job(bench::mbit96, bench::capped, JobKind::RomDump);
        peak_ = bench::peak_resident_bytes();
        file_growth_ = bench::file_resident_bytes() - idle_file;
        first_touch_ = bench::first_touch_seconds(bench::mbit96.rom_size);
        return check_job(t, file_holds(output_, bench::rom_image(bench::mbit96)), "the first 12 MiB dump");
    }

    bool compare()
    {
        using namespace bench;
        const std::vector<uint8_t> lorom_rom = rom_image(lorom), hirom_rom = rom_image(hirom),
                                   mbit96_rom = rom_image(mbit96), spc7110_rom = rom_image(spc7110),
                                   superfx_rom = rom_image(superfx), save = sram_image(hirom);
        // A save unlike the cartridge's, written by the save write and by its bare exchanges alike.
        std::vector<uint8_t> fresh = sram_image(saves);
        for (uint8_t &b : fresh)
            b ^= 0x5A;
        QFile source(save_source_);
        if (!source.open(QIODevice::WriteOnly) ||
            source.write(reinterpret_cast<const char *>(fresh.data()), qint64(fresh.size())) != qint64(fresh.size()))
            return false;
        source.close();
        std::vector<uint8_t> scratch(saves.sram_size);

        std::vector<Task> tasks;
        for (const Setting &s : settings) {
            const auto dump = [&](const char *what, const Cartridge &c, const std::vector<uint8_t> &rom) {
                tasks.push_back({{what, s.name, c.rom_size}, c, s, JobKind::RomDump, rom,
                                 [&c](uint8_t *dest) { return raw_rom_read(c, dest); }});
            };
            dump("4 MiB LoROM dump", lorom, lorom_rom);
            dump("4 MiB HiROM dump", hirom, hirom_rom);
            dump("12 MiB 96-Mbit dump", mbit96, mbit96_rom);
            dump("5 MiB SPC7110 dump", spc7110, spc7110_rom);
            dump("2 MiB Super FX dump", superfx, superfx_rom);
            tasks.push_back({{"128 KiB save read", s.name, hirom.sram_size}, hirom, s, JobKind::SaveRead, save,
                             [](uint8_t *dest) { return raw_sram_read(hirom, dest); }});
            tasks.push_back({{"128 KiB save write", s.name, saves.sram_size}, saves, s, JobKind::SaveWrite,
                             fresh, [&](uint8_t *) {
                                 return raw_sram_write(saves, fresh.data(), scratch.data(), &bare_read_seconds_);
                             }});
        }
        // The capped HiROM dump read twice and compared, against two bare reads:
        // the second pass should cost its read and no second copy in memory.
        tasks.push_back({{"4 MiB HiROM dump read twice", capped.name, hirom.rom_size},
                         hirom,
                         capped,
                         JobKind::RomDump,
                         hirom_rom,
                         [](uint8_t *dest) { return raw_rom_read(hirom, dest) && raw_rom_read(hirom, dest); },
                         2});
        // The capped HiROM dump once more, behind a FAT driver: what that layer costs.
        tasks.push_back({{"4 MiB HiROM dump", through_fat.name, hirom.rom_size}, hirom, through_fat,
                         JobKind::RomDump, hirom_rom, [](uint8_t *dest) { return raw_rom_read(hirom, dest); }});
        // While working on one row: SFC_BENCH_ONLY=TEXT keeps the rows whose
        // job or device holds the text, SFC_BENCH_PAIRS=N takes N pairs of each.
        const QString only = qEnvironmentVariable("SFC_BENCH_ONLY");
        const auto wanted = [&only](const Task &t) { return QString::fromStdString(t.comparison.name()).contains(only); };
        bool given = false;
        const int pairs = qEnvironmentVariableIntValue("SFC_BENCH_PAIRS", &given);
        const platform::DirectBuffer bare(mbit96.rom_size);
        if (!bare.data())
            return false;
        // Bare reads go first in every other pair, so that neither side always
        // finds the device and the caches as the other left them.
        for (int r = 0; r < (given && pairs > 0 ? pairs : repetitions); ++r)
            for (Task &task : tasks)
                if (wanted(task) && !take_pair(task, bare.data(), r % 2 == 1))
                    return false;

        std::printf("\nMedians of %d pairs of a job and its bare reads, taken back to back; the range of the "
                    "pairs' ratios; the largest peak of resident memory during a job above the memory before it. "
                    "MB = 10^6 bytes.\n\n",
                    given && pairs > 0 ? pairs : repetitions);
        Comparison::print_heading();
        for (const Task &task : tasks)
            if (wanted(task))
                task.comparison.print_row();
        std::printf("\nWhere the job's time went (medians; the longest gap between progress updates over all pairs, "
                    "counted from the start):\n\n");
        Comparison::print_time_heading();
        for (const Task &task : tasks)
            if (wanted(task))
                task.comparison.print_time_row();
        std::printf("\nThe job's phases, from the lines it says as it goes (medians): set-up until the first read "
                    "(device, cartridge, a save write's file), the reads (a save write's backup read), the file "
                    "(the last piece, the flush and the rename; a save write's backup), a save write's writes, and "
                    "what comes after; beside them the bare exchanges of the same bytes:\n\n");
        Comparison::print_phase_heading();
        for (const Task &task : tasks)
            if (wanted(task) && task.passes == 1)
                task.comparison.print_phase_row();
        if (only.isEmpty())
            print_goals(tasks);
        return true;
    }

    void report_first_job() const
    {
        std::printf("\nThe process's first job (a capped 12 MiB dump): peak memory %.2f MiB above the idle process "
                    "(%.2f MiB), %.2f MiB of it library pages it touched first%s; a fresh 12 MiB buffer takes %.1f ms "
                    "to fill (its page faults).\n",
                    double(peak_ - idle_) / mebibyte, idle_ / mebibyte, file_growth_ / mebibyte,
                    peak_reset_ ? "" : " (peak not reset: it may predate the dump)", first_touch_ * 1e3);
    }

private:
    static void print_goals(const std::vector<Task> &tasks)
    {
        std::printf("\nGoals at the %s:\n", bench::capped.name);
        bool memory_met = true;
        for (const Task &task : tasks) {
            const Comparison &c = task.comparison;
            // A dump holds its image once (read twice, one piece more to compare);
            // a save's few kilobytes are below the job's own fixed needs.
            if (task.kind == JobKind::RomDump && task.passes == 1)
                memory_met = memory_met && c.peak_growth() <= memory_goal * c.bytes();
            if (std::strcmp(task.setting.name, bench::capped.name) != 0)
                continue;
            const bool dump = task.kind == JobKind::RomDump;
            const double goal = dump ? dump_goal : save_goal;
            std::printf("- %s: ratio %.3f, goal %.2f: %s", c.name().c_str(), c.ratio(), goal,
                        c.ratio() >= goal ? "met" : "missed");
            if (dump)
                std::printf(", aim %.2f: %s", dump_aim, c.ratio() >= dump_aim ? "met" : "not yet");
            std::printf("\n");
        }
        std::printf("- peak memory above idle within %.1f x the image in every row of a dump read once: %s\n",
                    memory_goal,
                    memory_met ? "met" : "missed");
    }

    JobTiming run_job(const Cartridge &c, const Setting &s, JobKind kind, int passes = 1)
    {
        // Each job saves a new file, as a dump usually does, rather than replace the last one.
        QFile::remove(output_);
        JobOrder order;
        order.kind = kind;
        order.board = find_board(devsim::board_code(c.board));
        order.script_path = mapper_dir_ + "/" + order.board->script;
        order.file_name = kind == JobKind::SaveWrite ? save_source_ : output_;
        order.rom_size = int(c.rom_size);
        order.ram_size = int(c.sram_size);
        order.passes = passes;
        return runner_.run(bench::letter_of(c, s), order);
    }

    bool take_pair(Task &task, uint8_t *bare, bool bare_first)
    {
        double bare_seconds = 0;
        JobTiming job;
        if (bare_first) {
            if (!time_bare(task, bare, &bare_seconds))
                return false;
            job = run_job(task.on, task.setting, task.kind, task.passes);
        } else {
            job = run_job(task.on, task.setting, task.kind, task.passes);
            if (!time_bare(task, bare, &bare_seconds))
                return false;
        }
        if (!check_job(job, task, bare))
            return false;
        const bool save_write = task.kind == JobKind::SaveWrite;
        task.comparison.add(job, bare_seconds, save_write ? bare_read_seconds_ : bare_seconds);
        return true;
    }

    bool time_bare(const Task &task, uint8_t *dest, double *seconds) const
    {
        // That volume alone, bound as the device, as a job binds it when it connects.
        probe_drive(bench::letter_of(task.on, task.setting));
        std::memset(dest, 0, task.expected.size());
        const auto started = std::chrono::steady_clock::now();
        // DUMP.ROM opened once for all the pieces, as the least any dump can do.
        keep_rom_window_open();
        bool ok = task.bare(dest);
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        platform::backend().release_files();
        // A save write is checked by what the cartridge then holds, read back untimed.
        if (ok && task.kind == JobKind::SaveWrite)
            ok = bench::raw_sram_read(task.on, dest);
        if (ok && std::memcmp(dest, task.expected.data(), task.expected.size()) == 0)
            return true;
        size_t at = 0;
        while (ok && at < task.expected.size() && dest[at] == task.expected[at])
            ++at;
        std::cerr << "sfc-bench-dump: " << task.comparison.name() << ": the bare read "
                  << (ok ? "differs from the cartridge at " + std::to_string(at) + "\n" : "failed\n");
        return false;
    }

    // The job's bytes: its file, or after a save write what the cartridge holds (read into scratch).
    bool check_job(const JobTiming &t, const Task &task, uint8_t *scratch) const
    {
        if (task.kind != JobKind::SaveWrite)
            return check_job(t, file_holds(output_, task.expected), task.comparison.name());
        probe_drive(bench::letter_of(task.on, task.setting));
        const bool held = bench::raw_sram_read(task.on, scratch) &&
                          std::memcmp(scratch, task.expected.data(), task.expected.size()) == 0;
        return check_job(t, held, task.comparison.name());
    }

    static bool check_job(const JobTiming &t, bool right, const std::string &what)
    {
        if (t.ok && right)
            return true;
        std::cerr << "sfc-bench-dump: " << what << (t.ok ? ": its bytes differ from the cartridge's\n" : ": failed\n");
        for (const QString &line : t.log)
            std::cerr << "  " << line.toStdString() << "\n";
        return false;
    }

    QString output_;
    QString save_source_;
    QString mapper_dir_;
    bench::JobRunner runner_;
    double bare_read_seconds_ = 0; // of the last bare save write, its read
    uint64_t idle_ = 0, peak_ = 0, file_growth_ = 0;
    double first_touch_ = 0;
    bool peak_reset_ = false;
};

int measure(const std::string &dir, const QString &mapper_dir)
{
    Bench bench(dir, mapper_dir);
    if (!bench.find_volumes() || !bench.measure_first_job())
        return 1;
    const bool ok = bench.compare();
    bench.report_first_job();
    bench::print_digest_rates();
    return ok ? 0 : 1;
}

const char usage[] = "usage: sfc-bench-dump prepare DIR MEDIA_DIR\n"
                     "       sfc-bench-dump measure DIR MAPPER_DIR\n"
                     "       sfc-bench-dump digests\n";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "prepare") == 0)
        return bench::prepare(argv[2], argv[3], std::cout) ? 0 : 1;
    if (argc == 4 && std::strcmp(argv[1], "measure") == 0)
        return measure(argv[2], QDir(QString::fromLocal8Bit(argv[3])).absolutePath());
    if (argc == 2 && std::strcmp(argv[1], "digests") == 0) {
        bench::print_digest_rates();
        return 0;
    }
    std::cerr << usage;
    return 2;
}
