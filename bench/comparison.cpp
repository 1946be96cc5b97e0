#include "bench/comparison.h"

#include "bench/samples.h"

#include <cstdio>

namespace bench {

namespace {

constexpr double megabyte = 1e6;

} // namespace

void Comparison::add(const JobTiming &job, double bare_seconds)
{
    job_.push_back(job.seconds);
    bare_.push_back(bare_seconds);
    ratio_.push_back(bare_seconds / job.seconds);
    first_piece_.push_back(job.first_piece);
    last_piece_.push_back(job.last_piece);
    finish_.push_back(job.seconds - job.last_piece);
    // From the first piece to the last: the pace of the pieces alone, without
    // the job's start (device, buffer, script) and end (file, CRC).
    if (job.last_piece > job.first_piece) {
        const double rate = (bytes_ - uint32_t(job.first_bytes)) / (job.last_piece - job.first_piece);
        pieces_rate_.push_back(rate);
        pieces_ratio_.push_back(rate * bare_seconds / bytes_);
    }
    gaps_.push_back(job.longest_gap);
    updates_ = job.updates;
}

void Comparison::print_heading()
{
    std::printf("  %-20s %9s  %-21s  %-21s  %-20s  %s\n", "", "bytes", "job MB/s", "bare MB/s", "ratio",
                "pieces' ratio");
}

void Comparison::print() const
{
    const Summary job = summarize(job_), bare = summarize(bare_), ratio = summarize(ratio_);
    const Summary pieces = summarize(pieces_ratio_), pieces_rate = summarize(pieces_rate_);
    const Summary first = summarize(first_piece_), last = summarize(last_piece_), finish = summarize(finish_);
    const Summary gap = summarize(gaps_);
    const auto rate = [this](double seconds) { return bytes_ / seconds / megabyte; };
    std::printf("  %-20s %9u  %7.1f (%5.1f-%5.1f)  %7.1f (%5.1f-%5.1f)  %.3f (%.3f-%.3f)  %.3f (%.3f-%.3f)\n",
                what_.c_str(), bytes_, rate(job.median), rate(job.high), rate(job.low), rate(bare.median),
                rate(bare.high), rate(bare.low), ratio.median, ratio.low, ratio.high, pieces.median, pieces.low,
                pieces.high);
    std::printf("  %-20s first piece at %.1f ms, pieces at %.1f MB/s up to the last at %.1f ms, then %.1f ms to "
                "save the file and its CRC; %d progress updates, longest gap %.1f ms\n",
                "", first.median * 1e3, pieces_rate.median / megabyte, last.median * 1e3,
                finish.median * 1e3, updates_, gap.high * 1e3);
}

} // namespace bench
