// The record of one cartridge job and the signals through which it reports.
// The job worker (jobs/FamicomThread) is this record running on its own thread;
// the script host reads and advances it while a mapper script runs.
#pragma once

#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <vector>

class JobRecord : public QThread {
    Q_OBJECT

public:
    enum Kind { RomDump = 0, FlashWrite = 1, SaveRead = 2, SaveWrite = 3 };

    // Written by the operations tab before start(); only read during the job.
    int kind = RomDump;
    QString file_name;
    QString script_path;
    int mmc_type = 0; // the board's code (common/boards.h)
    int rom_size = 0;
    int ram_size = 0;
    bool verify = false; // a save write reads the save back and compares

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

    // rom_size for a dump, ram_size for the save jobs, 0 for anything else.
    int job_size() const;
    // Called on the job's thread after each read: the buffer holds the job's
    // bytes up to `end` now, so they can be passed on before the last arrives.
    virtual void filled(int end) { (void)end; }

signals:
    void log(QString);
    void set_progress(int ile, int max);
    void error(int err);
};
