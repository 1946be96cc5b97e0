// The cartridge job worker: the job record the operations tab fills, and the
// thread that carries a ROM dump, save read or save write out.
#pragma once

#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>

class FamicomThread : public QThread {
    Q_OBJECT

public:
    enum Kind { RomDump = 0, FlashWrite = 1, SaveRead = 2, SaveWrite = 3 };

    // The job record. The tab writes these before start(); the job only reads them.
    int kind = RomDump;
    QString file_name;
    QString script_path;
    int rom_size = 0;
    int ram_size = 0;

    // Owned by the running job.
    uint8_t *buffer = nullptr;
    int position = 0;
    std::atomic<bool> cancel_requested{false};
    // Set by the natives when a transfer failed or the job was cancelled: the
    // job then ends as a failure and writes no file.
    QString transfer_failure;

    // The job size in bytes: rom_size for a dump, ram_size for save jobs, 0 otherwise.
    int job_size() const;

signals:
    void log(QString);
    void set_progress(int ile, int max);
    void error(int err);

public slots:
    void canceled();

protected:
    void run() override;
};
