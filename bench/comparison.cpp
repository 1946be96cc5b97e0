/*
 * Collects the timings of a job and its bare reads pair by pair and prints them as rows of
 * Markdown tables. add() appends the samples, and the print functions reduce each list to a median
 * or range with summarize(), so rows are printed after the last add(). The phase lists can stay
 * shorter than the others, since they are filled only when the job has said the log lines that
 * mark its phases.
 */
#include "bench/comparison.h"

#include "bench/samples.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace bench {

namespace {

constexpr double megabyte = 1e6, mebibyte = 1024.0 * 1024.0;

} // namespace

void Comparison::add(const JobTiming &job, double bare_seconds, double bare_read_seconds)
{
    job_.push_back(job.seconds);
    bare_.push_back(bare_seconds);
    // 1 means the job took as long as the bare reads, and less means it was slower: 1.9 s bare
    // against 2.0 s for the job gives 0.95.
    ratio_.push_back(bare_seconds / job.seconds);
    first_piece_.push_back(job.first_piece);
    finish_.push_back(job.seconds - job.last_piece);
    // From the first piece to the last: the pace of the pieces alone, without
    // the job's start (device, buffer, script) and end (file, CRC).
    if (job.last_piece > job.first_piece) {
        // The first update's bytes were already there when this interval begins, so they are left
        // out. If the other 3 of 4 MiB arrive in 0.15 s, the rate is 20 MiB/s; bare reads that
        // take 0.2 s for the 4 MiB run at the same pace, so the ratio is 1.
        const double rate = (bytes_ - uint32_t(job.first_bytes)) / (job.last_piece - job.first_piece);
        pieces_ratio_.push_back(rate * bare_seconds / bytes_);
    }
    gaps_.push_back(job.longest_gap);
    // The count kept is the last pair's, while the peak is the largest of all pairs.
    updates_ = job.updates;
    peak_growth_ = std::max(peak_growth_, job.peak_growth);

    // Set-up: the device, the cartridge, a save write's file; the reads (a
    // save write's backup read); the file (a save write's backup) flushed
    // and named; a save write's writes; what comes after.
    const double reading = job.said({"Start dump "}), read = job.said({"Dump rom finish.", "Dump save finish."}),
                 filed = job.said({"Save file success.", "The cartridge's save is backed up in "}),
                 written = job.said({"Write save finish."});
    // said() returns a negative time for a line that never came; a pair without one of these three
    // adds to none of the phase lists.
    if (reading < 0 || read < 0 || filed < 0)
        return;
    setup_.push_back(reading);
    reads_.push_back(read - reading);
    bare_reads_.push_back(bare_read_seconds);
    file_.push_back(filed - read);
    if (written >= 0) {
        writes_.push_back(written - filed);
        bare_writes_.push_back(bare_seconds - bare_read_seconds);
    }
    // written is negative when no writes were reported, so max() then takes the end of the file
    // step; otherwise it takes the later of the two.
    after_.push_back(job.seconds - std::max(filed, written));
}

double Comparison::ratio() const
{
    return summarize(ratio_).median;
}

void Comparison::print_heading()
{
    std::printf("| job | device | job MB/s | bare MB/s | ratio | range | peak memory above idle |\n"
                "|---|---|---|---|---|---|---|\n");
}

void Comparison::print_row() const
{
    const Summary job = summarize(job_), bare = summarize(bare_), ratio = summarize(ratio_);
    const auto rate = [this](double seconds) { return bytes_ / seconds / megabyte; };
    const double peak = peak_growth_ / mebibyte;
    // The ratio is the median of the pairs' ratios, so it need not equal the quotient of the two
    // median speeds printed beside it.
    std::printf("| %s | %s | %.1f | %.1f | **%.3f** | %.3f-%.3f | %.2f MiB (%.2f x) |\n", what_.c_str(),
                setting_.c_str(), rate(job.median), rate(bare.median), ratio.median, ratio.low, ratio.high, peak,
                peak_growth_ / double(bytes_));
}

void Comparison::print_time_heading()
{
    std::printf("| job | device | first piece | pieces' ratio | after the last piece | progress updates | "
                "longest gap |\n"
                "|---|---|---|---|---|---|---|\n");
}

void Comparison::print_time_row() const
{
    const Summary first = summarize(first_piece_), pieces = summarize(pieces_ratio_), finish = summarize(finish_);
    std::printf("| %s | %s | %.1f ms | %.3f | %.1f ms | %d | %.1f ms |\n", what_.c_str(), setting_.c_str(),
                first.median * 1e3, pieces.median, finish.median * 1e3, updates_, summarize(gaps_).high * 1e3);
}

void Comparison::print_phase_heading()
{
    std::printf("| job | device | set-up | reads | bare reads | the file | writes | bare writes | after |\n"
                "|---|---|---|---|---|---|---|---|---|\n");
}

void Comparison::print_phase_row() const
{
    const auto ms = [](const std::vector<double> &v) {
        char text[32] = "-";
        if (!v.empty())
            std::snprintf(text, sizeof text, "%.1f ms", summarize(v).median * 1e3);
        return std::string(text);
    };
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", what_.c_str(), setting_.c_str(), ms(setup_).c_str(),
                ms(reads_).c_str(), ms(bare_reads_).c_str(), ms(file_).c_str(), ms(writes_).c_str(),
                ms(bare_writes_).c_str(), ms(after_).c_str());
}

} // namespace bench
