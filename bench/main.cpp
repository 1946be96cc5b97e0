// sfc-bench-dump: how close cartridge jobs come to bare reads of the same
// bytes from the same device, and how much memory a 12 MiB dump takes.
// bench/run mounts the volumes and runs it; see bench/README.md.
//
//   sfc-bench-dump prepare DIR
//       writes the cartridges into DIR and prints the volumes to mount
//   sfc-bench-dump measure DIR MAPPER_DIR SETTING
//       measures against the mounted volumes; SETTING names the device's settings in the report
#include "bench/cartridges.h"
#include "bench/comparison.h"
#include "bench/job_runner.h"
#include "bench/memory.h"
#include "bench/raw_reads.h"

#include "devlink/devlink.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using bench::Cartridge;
using bench::Comparison;
using bench::JobTiming;

// Pairs per comparison: enough for a median under the other builds' load,
// few enough to stay within a minute at 20 MB/s.
constexpr int repetitions = 7;
constexpr double mebibyte = 1024.0 * 1024.0;

struct FreeDeleter {
    void operator()(uint8_t *p) const { std::free(p); }
};
using AlignedBuffer = std::unique_ptr<uint8_t, FreeDeleter>;

// The drive letter of the volume with this label, 0 when none is mounted.
char letter_labelled(const char *label)
{
    platform::Backend &os = platform::backend();
    const uint32_t mask = os.drive_mask();
    for (char letter = 'D'; letter <= 'Z'; ++letter)
        if ((mask >> (letter - 'A') & 1) && os.volume_label(letter) == label)
            return letter;
    return 0;
}

bool file_holds(const QString &path, const std::vector<uint8_t> &expected)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    return size_t(bytes.size()) == expected.size() &&
           std::memcmp(bytes.constData(), expected.data(), expected.size()) == 0;
}

// A job and the bare reads that move the same bytes.
struct Task {
    Comparison comparison;
    const Cartridge &on;
    int kind;
    std::vector<uint8_t> expected;
    std::function<bool(uint8_t *)> bare;
};

class Bench {
public:
    Bench(const std::string &dir, const QString &mapper_dir)
        : output_(QString::fromStdString(dir) + "/job-output.bin"), mapper_dir_(mapper_dir)
    {
    }

    bool find_volumes() const
    {
        for (const Cartridge &c : bench::cartridges)
            if (!letter_labelled(c.volume)) {
                std::cerr << "sfc-bench-dump: no volume labelled " << c.volume << " is mounted\n";
                return false;
            }
        return true;
    }

    // The 12 MiB dump comes first, before anything else has been allocated and freed.
    bool measure_memory()
    {
        idle_ = bench::resident_bytes();
        const uint64_t idle_file = bench::file_resident_bytes();
        peak_reset_ = bench::reset_peak_resident();
        const JobTiming t = run_job(bench::mbit96, FamicomThread::RomDump);
        peak_ = bench::peak_resident_bytes();
        file_growth_ = bench::file_resident_bytes() - idle_file;
        first_touch_ = bench::first_touch_seconds(bench::mbit96.rom_size);
        return check_job(t, bench::rom_image(bench::mbit96), "12 MiB 96-Mbit dump");
    }

    bool compare()
    {
        using namespace bench;
        Task tasks[] = {
            {{"4 MiB HiROM dump", hirom.rom_size}, hirom, FamicomThread::RomDump, rom_image(hirom),
             [](uint8_t *dest) { return raw_rom_read(hirom, dest); }},
            {{"12 MiB 96-Mbit dump", mbit96.rom_size}, mbit96, FamicomThread::RomDump, rom_image(mbit96),
             [](uint8_t *dest) { return raw_rom_read(mbit96, dest); }},
            {{"128 KiB save read", hirom.sram_size}, hirom, FamicomThread::SaveRead, sram_image(hirom),
             [](uint8_t *dest) { return raw_sram_read(hirom, dest); }},
        };
        const AlignedBuffer bare(
            static_cast<uint8_t *>(std::aligned_alloc(platform::direct_alignment, mbit96.rom_size)));
        if (!bare)
            return false;
        // Bare reads go first in every other pair, so that neither side always
        // finds the device and the caches as the other left them.
        for (int r = 0; r < repetitions; ++r)
            for (Task &task : tasks)
                if (!take_pair(task, bare.get(), r % 2 == 1))
                    return false;
        Comparison::print_heading();
        for (const Task &task : tasks)
            task.comparison.print();
        return true;
    }

    void report_memory(const char *setting) const
    {
        const double above = double(peak_ - idle_) / mebibyte;
        const double target = 1.1 * bench::mbit96.rom_size / mebibyte;
        std::printf("%s: peak memory of the 12 MiB dump above idle: %.2f MiB (target <= %.2f MiB, %s); idle %.2f MiB, "
                    "peak %.2f MiB; %.2f MiB of it are library pages the job touched first%s\n",
                    setting, above, target, above <= target ? "met" : "missed", idle_ / mebibyte, peak_ / mebibyte,
                    file_growth_ / mebibyte, peak_reset_ ? "" : " (peak not reset: it may predate the dump)");
        std::printf("%s: a fresh 12 MiB buffer takes %.1f ms to fill (its page faults)\n", setting, first_touch_ * 1e3);
    }

private:
    JobTiming run_job(const Cartridge &c, int kind)
    {
        // Each job saves a new file, as a dump usually does, rather than replace the last one.
        QFile::remove(output_);
        return runner_.run(letter_labelled(c.volume), kind, mapper_dir_ + "/" + c.script, output_, int(c.rom_size),
                           int(c.sram_size));
    }

    bool take_pair(Task &task, uint8_t *bare, bool bare_first)
    {
        double bare_seconds = 0;
        JobTiming job;
        if (bare_first) {
            if (!time_bare(task, bare, &bare_seconds))
                return false;
            job = run_job(task.on, task.kind);
        } else {
            job = run_job(task.on, task.kind);
            if (!time_bare(task, bare, &bare_seconds))
                return false;
        }
        if (!check_job(job, task.expected, task.comparison.what()))
            return false;
        task.comparison.add(job, bare_seconds);
        return true;
    }

    bool time_bare(const Task &task, uint8_t *dest, double *seconds)
    {
        device_state.drive_letter = letter_labelled(task.on.volume);
        std::memset(dest, 0, task.expected.size());
        const auto started = std::chrono::steady_clock::now();
        const bool ok = task.bare(dest);
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (ok && std::memcmp(dest, task.expected.data(), task.expected.size()) == 0)
            return true;
        std::cerr << "sfc-bench-dump: " << task.comparison.what() << ": the bare read "
                  << (ok ? "differs from the cartridge\n" : "failed\n");
        return false;
    }

    bool check_job(const JobTiming &t, const std::vector<uint8_t> &expected, const std::string &what) const
    {
        if (t.ok && file_holds(output_, expected))
            return true;
        std::cerr << "sfc-bench-dump: " << what << (t.ok ? ": the file differs from the cartridge\n" : ": failed\n");
        for (const QString &line : t.log)
            std::cerr << "  " << line.toStdString() << "\n";
        return false;
    }

    QString output_;
    QString mapper_dir_;
    bench::JobRunner runner_;
    uint64_t idle_ = 0, peak_ = 0, file_growth_ = 0;
    double first_touch_ = 0;
    bool peak_reset_ = false;
};

int measure(const std::string &dir, const QString &mapper_dir, const char *setting)
{
    Bench bench(dir, mapper_dir);
    if (!bench.find_volumes() || !bench.measure_memory())
        return 1;
    std::printf("%s: medians (and ranges) of %d pairs of a job and its bare reads; MB = 10^6 bytes\n", setting,
                repetitions);
    const bool ok = bench.compare();
    bench.report_memory(setting);
    return ok ? 0 : 1;
}

const char usage[] = "usage: sfc-bench-dump prepare DIR\n"
                     "       sfc-bench-dump measure DIR MAPPER_DIR SETTING\n";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "prepare") == 0)
        return bench::prepare(argv[2], std::cout) ? 0 : 1;
    if (argc == 5 && std::strcmp(argv[1], "measure") == 0)
        return measure(argv[2], QDir(QString::fromLocal8Bit(argv[3])).absolutePath(), argv[4]);
    std::cerr << usage;
    return 2;
}
