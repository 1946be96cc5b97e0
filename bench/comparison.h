// One job against its baseline: the same bytes moved by the job worker and by
// bare reads, measured in pairs so that both halves of a pair see the same load
// on the machine; ratios are taken within each pair.
#pragma once

#include "bench/job_runner.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

class Comparison {
public:
    Comparison(std::string what, std::string setting, uint32_t bytes)
        : what_(std::move(what)), setting_(std::move(setting)), bytes_(bytes)
    {
    }

    std::string name() const { return what_ + " (" + setting_ + ")"; }
    // bare_read_seconds: of a save write's bare exchanges, its read (all of them for the other jobs).
    void add(const JobTiming &job, double bare_seconds, double bare_read_seconds);
    // A row of the figures: throughputs, ratio and its range, peak memory.
    void print_row() const;
    static void print_heading();
    // A row of where the job's time went.
    void print_time_row() const;
    static void print_time_heading();
    // A row of the job's phases, from the lines it says as it goes.
    void print_phase_row() const;
    static void print_phase_heading();
    // The median ratio, for the goals.
    double ratio() const;
    // The largest peak above the memory before the job, in bytes.
    uint64_t peak_growth() const { return peak_growth_; }
    uint32_t bytes() const { return bytes_; }

private:
    std::string what_, setting_;
    uint32_t bytes_;
    std::vector<double> job_, bare_, ratio_, first_piece_, finish_, pieces_ratio_, gaps_;
    std::vector<double> setup_, reads_, bare_reads_, file_, writes_, bare_writes_, after_;
    int updates_ = 0;
    uint64_t peak_growth_ = 0;
};

} // namespace bench
