// sfc-bench-dump: how close cartridge jobs come to bare reads of the same
// bytes from the same device, and how much memory a 12 MiB dump takes.
// bench/run mounts the volumes and runs it; see bench/README.md.
//
//   sfc-bench-dump prepare DIR
//       writes the cartridges into DIR and prints the volumes to mount
//   sfc-bench-dump measure DIR MAPPER_DIR SETTING
//       measures against the mounted volumes; SETTING names the device's settings in the report
#include "bench/cartridges.h"
#include "bench/job_runner.h"
#include "bench/memory.h"
#include "bench/raw_reads.h"
#include "bench/samples.h"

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
using bench::JobTiming;

// Enough to see the noise, few enough to stay within a minute at 20 MB/s.
constexpr int repetitions = 5;
constexpr double megabyte = 1e6;
constexpr double mebibyte = 1024.0 * 1024.0;

struct FreeDeleter {
    void operator()(uint8_t *p) const { std::free(p); }
};
using AlignedBuffer = std::unique_ptr<uint8_t, FreeDeleter>;

AlignedBuffer aligned_buffer(size_t size)
{
    return AlignedBuffer(static_cast<uint8_t *>(std::aligned_alloc(platform::direct_alignment, size)));
}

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
    return size_t(bytes.size()) == expected.size() && std::memcmp(bytes.constData(), expected.data(), expected.size()) == 0;
}

double seconds_of(const std::function<bool()> &read, bool *ok)
{
    const auto started = std::chrono::steady_clock::now();
    *ok = read();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// One job against its baseline: the same bytes, job and bare reads taken in turn.
struct Comparison {
    Comparison(std::string what_, uint32_t bytes_) : what(std::move(what_)), bytes(bytes_) {}

    std::string what;
    uint32_t bytes;
    std::vector<double> job, raw, last_piece, gaps;
    std::vector<int> updates;

    void add(const JobTiming &t)
    {
        job.push_back(t.seconds);
        last_piece.push_back(t.last_piece);
        gaps.push_back(t.longest_gap);
        updates.push_back(t.updates);
    }
};

class Bench {
public:
    Bench(const std::string &dir, const QString &mapper_dir) : dir_(dir), mapper_dir_(mapper_dir) {}

    bool find_volumes()
    {
        for (const Cartridge &c : bench::cartridges)
            if (!letter_of(c)) {
                std::cerr << "sfc-bench-dump: no volume labelled " << c.volume << " is mounted\n";
                return false;
            }
        return true;
    }

    // The 12 MiB dump first, before anything else has been allocated and freed.
    bool measure_memory()
    {
        idle_ = bench::resident_bytes();
        const uint64_t idle_file = bench::file_resident_bytes();
        peak_reset_ = bench::reset_peak_resident();
        const JobTiming t = dump(bench::mbit96);
        peak_ = bench::peak_resident_bytes();
        file_growth_ = bench::file_resident_bytes() - idle_file;
        return check(t, bench::rom_image(bench::mbit96), "12 MiB dump (memory)");
    }

    bool compare()
    {
        const std::vector<uint8_t> images[] = {bench::rom_image(bench::hirom), bench::rom_image(bench::mbit96)};
        const std::vector<uint8_t> sram = bench::sram_image(bench::hirom);
        const AlignedBuffer raw = aligned_buffer(bench::mbit96.rom_size);
        Comparison dumps[] = {{"4 MiB HiROM dump", bench::hirom.rom_size},
                              {"12 MiB 96-Mbit dump", bench::mbit96.rom_size}};
        Comparison save{"128 KiB save read", bench::hirom.sram_size};
        bool ok = raw != nullptr;
        for (int r = 0; ok && r < repetitions; ++r) {
            for (size_t i = 0; ok && i < std::size(bench::cartridges); ++i) {
                const Cartridge &c = bench::cartridges[i];
                const JobTiming t = dump(c);
                dumps[i].add(t);
                ok = check(t, images[i], dumps[i].what) &&
                     time_raw(dumps[i], c, [&] { return bench::raw_rom_read(c, raw.get()); }, raw.get(), images[i]);
            }
            if (!ok)
                break;
            const JobTiming t = runner_.run(letter_of(bench::hirom), FamicomThread::SaveRead, script(bench::hirom),
                                            output(), int(bench::hirom.rom_size), int(bench::hirom.sram_size));
            save.add(t);
            ok = check(t, sram, save.what) &&
                 time_raw(save, bench::hirom, [&] { return bench::raw_sram_read(bench::hirom, raw.get()); }, raw.get(),
                          sram);
        }
        if (ok) {
            for (const Comparison &c : {dumps[0], dumps[1], save})
                report(c);
        }
        return ok;
    }

    void report_memory(const char *setting) const
    {
        const double above = double(peak_ - idle_) / mebibyte;
        const double target = 1.1 * bench::mbit96.rom_size / mebibyte;
        std::printf("%s: peak memory of the 12 MiB dump above idle: %.2f MiB (target <= %.2f MiB, %s); idle %.2f MiB, "
                    "peak %.2f MiB; %.2f MiB of it are library pages the job touched first%s\n",
                    setting, above, target, above <= target ? "met" : "missed", idle_ / mebibyte, peak_ / mebibyte,
                    file_growth_ / mebibyte, peak_reset_ ? "" : " (peak not reset: it may predate the dump)");
    }

private:
    char letter_of(const Cartridge &c) { return letter_labelled(c.volume); }
    QString script(const Cartridge &c) const { return mapper_dir_ + "/" + c.script; }
    QString output() const { return QString::fromStdString(dir_) + "/job-output.bin"; }

    JobTiming dump(const Cartridge &c)
    {
        return runner_.run(letter_of(c), FamicomThread::RomDump, script(c), output(), int(c.rom_size),
                           int(c.sram_size));
    }

    bool check(const JobTiming &t, const std::vector<uint8_t> &expected, const std::string &what)
    {
        if (t.ok && file_holds(output(), expected))
            return true;
        std::cerr << "sfc-bench-dump: " << what << (t.ok ? ": the file differs from the cartridge\n" : ": failed\n");
        for (const QString &line : t.log)
            std::cerr << "  " << line.toStdString() << "\n";
        return false;
    }

    bool time_raw(Comparison &c, const Cartridge &on, const std::function<bool()> &read, uint8_t *dest,
                  const std::vector<uint8_t> &expected)
    {
        device_state.drive_letter = letter_of(on);
        std::memset(dest, 0, expected.size());
        bool ok = false;
        c.raw.push_back(seconds_of(read, &ok));
        if (ok && std::memcmp(dest, expected.data(), expected.size()) == 0)
            return true;
        std::cerr << "sfc-bench-dump: " << c.what << ": the bare read " << (ok ? "differs from the cartridge\n" : "failed\n");
        return false;
    }

    static void report(const Comparison &c)
    {
        const bench::Summary job = bench::summarize(c.job), raw = bench::summarize(c.raw);
        const bench::Summary last = bench::summarize(c.last_piece), gap = bench::summarize(c.gaps);
        const auto rate = [&c](double seconds) { return c.bytes / seconds / megabyte; };
        std::printf("  %-20s %9u  %7.1f (%.1f-%.1f)  %7.1f (%.1f-%.1f)  %6.3f  %6.3f\n", c.what.c_str(), c.bytes,
                    rate(job.median), rate(job.high), rate(job.low), rate(raw.median), rate(raw.high), rate(raw.low),
                    raw.median / job.median, raw.median / last.median);
        std::printf("  %-20s last piece at %.1f ms, then %.1f ms to save the file and its CRC; %d progress updates, "
                    "longest gap %.1f ms\n",
                    "", last.median * 1e3, (job.median - last.median) * 1e3, c.updates.back(), gap.high * 1e3);
    }

    std::string dir_;
    QString mapper_dir_;
    bench::JobRunner runner_;
    uint64_t idle_ = 0, peak_ = 0, file_growth_ = 0;
    bool peak_reset_ = false;
};

int measure(const std::string &dir, const QString &mapper_dir, const char *setting)
{
    Bench bench(dir, mapper_dir);
    if (!bench.find_volumes() || !bench.measure_memory())
        return 1;
    std::printf("%s: medians of %d runs (slowest-fastest), MB = 10^6 bytes\n", setting, repetitions);
    std::printf("  %-20s %9s  %-21s  %-21s  %6s  %s\n", "", "bytes", "job MB/s", "bare MB/s", "ratio",
                "until the last piece");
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
