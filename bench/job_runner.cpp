#include "bench/job_runner.h"

#include "bench/memory.h"
#include "common/boards.h"
#include "devlink/devlink.h"
#include "jobs/job_request.h"

#include <algorithm>

namespace bench {

namespace {

double seconds_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

JobRunner::JobRunner()
{
    progress_.reserve(4096); // no allocation of ours while the job's memory is measured
    line_times_.reserve(256);
    // Direct connections: the job must not wait for an event loop this program does not run.
    QObject::connect(&worker_, &FamicomThread::log, &worker_, [this](const QString &line) {
                         // One time is kept per line, in the same order, because said() finds a
                         // line's time by its index in the log.
                         line_times_.push_back(Clock::now());
                         log_ << line;
                     },
                     Qt::DirectConnection);
    QObject::connect(&worker_, &FamicomThread::set_progress, &worker_,
                     [this](int done, int max) {
                         // Not the bar's final fill when the job ends.
                         if (max == worker_.job_size())
                             progress_.emplace_back(Clock::now(), done);
                     },
                     Qt::DirectConnection);
    QObject::connect(&worker_, &FamicomThread::error, &worker_, [this](int result) { result_ = result; },
                     Qt::DirectConnection);
}

JobTiming JobRunner::run(char letter, const JobOrder &order)
{
    const int size = order.job_size();

    progress_.clear();
    log_.clear();
    line_times_.clear();
    result_ = 0;
    device_state.drive_letter = letter;

    JobTiming t;
    const uint64_t before = resident_bytes();
    reset_peak_resident();
    const Clock::time_point started = Clock::now();
    // The door's lines (a refusal's why) apart from the worker's, which come on its thread.
    QStringList door;
    const bool started_job = start_job(worker_, order, [&door](const QString &line) { door << line; });
    worker_.wait();
    const Clock::time_point finished = Clock::now();
    const uint64_t peak = peak_resident_bytes();
    t.peak_growth = peak > before ? peak - before : 0;

    t.ok = started_job && result_ == 1;
    t.seconds = seconds_between(started, finished);
    // A save write's progress reaches the job's size twice: its backup read, then its writes.
    Clock::time_point previous = started;
    for (const auto &[when, done] : progress_) {
        if (t.updates++ == 0) {
            t.first_piece = seconds_between(started, when);
            t.first_bytes = done;
        }
        t.longest_gap = std::max(t.longest_gap, seconds_between(previous, when));
        previous = when;
        if (done == size)
            t.last_piece = seconds_between(started, when);
    }
    t.log = started_job ? log_ : door;
    for (const Clock::time_point when : line_times_)
        t.line_times.push_back(seconds_between(started, when));
    return t;
}

double JobTiming::said(std::initializer_list<const char *> starts) const
{
    // Lines are searched in the order they were said, so the earliest match wins, whichever of the
    // texts it starts with.
    for (int i = 0; i < log.size() && size_t(i) < line_times.size(); ++i)
        for (const char *start : starts)
            if (log[i].startsWith(QLatin1String(start)))
                return line_times[size_t(i)];
    return -1;
}

} // namespace bench
