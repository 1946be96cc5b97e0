// Runs cartridge jobs on the job worker the way the operations tab starts
// them, with no user interface, and times each from start() until the worker
// has finished (device found, script run, file written, its CRC computed).
#pragma once

#include "jobs/famicom_thread.h"

#include <QStringList>

#include <chrono>
#include <initializer_list>
#include <utility>
#include <vector>

namespace bench {

struct JobTiming {
    bool ok = false;        // the worker reported success
    double seconds = 0;     // start() until the worker finished
    double first_piece = 0; // start() until the first progress update
    int first_bytes = 0;    // bytes done at the first update
    double last_piece = 0;  // start() until the progress last reached the job size
    int updates = 0;        // progress updates
    double longest_gap = 0; // longest wait for the next update, from start()
    uint64_t peak_growth = 0; // peak resident memory during the job above the resident memory before it
    QStringList log;        // the worker's lines, for a failure's reason
    std::vector<double> line_times; // start() until each line was said

    // When the first line that starts with one of the texts was said; < 0 when none was.
    double said(std::initializer_list<const char *> starts) const;
};

class JobRunner {
public:
    JobRunner();
    // Runs one job against the device at the drive letter, through the
    // door as every job starts, and waits for it.
    JobTiming run(char letter, const JobOrder &order);

private:
    using Clock = std::chrono::steady_clock;

    FamicomThread worker_;
    // Filled on the worker's thread; read after wait(), which orders the two.
    std::vector<std::pair<Clock::time_point, int>> progress_;
    QStringList log_;
    std::vector<Clock::time_point> line_times_;
    int result_ = 0;
};

} // namespace bench
