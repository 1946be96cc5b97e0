// The record of one cartridge job and the signals through which it reports:
// its order (what the request asked), and what the running job owns. The job
// worker (jobs/FamicomThread) is this record running on its own thread; the
// script host reads and advances it while a mapper script runs.
#pragma once

#include "script/job_order.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <vector>

class JobRecord : public QThread, public JobOrder {
    Q_OBJECT

public:
    // Written by the door before start(); only read during the job.
    JobOrder &order() { return *this; }

    // Owned by the running job.
    uint8_t *buffer = nullptr;
    int position = 0;
    // Bytes of the save the running script stage has written into the
    // cartridge, from save offset 0 on.
    int sram_written = 0;
    std::atomic<bool> cancel_requested{false};
    // Set when a transfer failed or the job was cancelled; such a job ends as a
    // failure and writes no file.
    QString transfer_failure;

    // A read that checks an earlier one: while set, reads are compared with
    // these bytes of the job, piece by piece, instead of stored.
    const uint8_t *compare_with = nullptr;
    // What the comparison found: how many bytes differ, and where the first
    // do, as the job's offset and the bus address it was read at.
    struct Difference {
        uint32_t offset;
        uint32_t bus;
    };
    uint64_t differing = 0;
    std::vector<Difference> first_differences; // at most a few

    // Called on the job's thread after each read: the buffer holds the job's
    // bytes up to `end` now, so that they can be passed on before the last arrives.
    virtual void filled(int end) { (void)end; }

signals:
    void log(QString);
    void set_progress(int ile, int max);
    void error(int err);
};
