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
    Comparison(std::string what, uint32_t bytes) : what_(std::move(what)), bytes_(bytes) {}

    const std::string &what() const { return what_; }
    void add(const JobTiming &job, double bare_seconds);
    // Two lines: throughputs and ratios, then where the job's time went.
    void print() const;
    // The column heads of print's first line.
    static void print_heading();

private:
    std::string what_;
    uint32_t bytes_;
    std::vector<double> job_, bare_, ratio_, first_piece_, last_piece_, finish_, pieces_rate_, pieces_ratio_,
        gaps_;
    int updates_ = 0;
};

} // namespace bench
