// The cartridge job worker: carries out the job its record describes. Its
// helpers hold the rest: the file a dump or a save read ends in (ImageFile),
// what a dump is known to be (DumpFindings), the care for a save's bytes
// (SaveSafety); which jobs may run at all is the door's (job_request.h).
#pragma once

#include "cartridge/header_reader.h"
#include "jobs/dump_findings.h"
#include "jobs/save_safety.h"
#include "script/job_record.h"

#include <memory>

struct BoardInfo;
class DatLoading;
class ImageFile;

class FamicomThread : public JobRecord {
    Q_OBJECT

public:
    // Folders of DAT files of known-good dumps a dump is compared with, besides
    // the data folder's dat/. Written before start(), like the job record.
    QStringList extra_dat_folders;
    // How many times a dump reads the cartridge; its file is written only
    // when every read agrees with the first.
    int passes = 1;
    // A save write may write a backup of another cartridge's save (the user said so).
    bool other_cartridge_ok = false;

    // What the last job found out; read once its run has finished.
    bool no_device = false;  // no device was found
    CartInfo cartridge;      // the cartridge in the header area when it started
    DumpFindings findings;   // what a dump is known to be
    SaveSafety save;         // a save job's backup and what its save looked like

    void filled(int end) override;

public slots:
    void canceled();

protected:
    void run() override;

private:
    bool run_job();
    // The script stage for a job of this kind, with its failure said.
    bool run_script(int stage);
    // Runs the save read script into `into` (ram_size bytes) instead of the job's buffer.
    bool read_save_into(uint8_t *into);
    bool write_save();
    // Says which save bytes the board hides behind its registers, if any,
    // and what a save job does with them.
    void say_hidden_save();
    // Runs the script of a dump or a save read with its file written as the bytes come.
    bool read_into_file(int size, DatLoading *dats);
    // The passes after the first, each compared with it as it reads.
    bool read_again();
    bool save_file(ImageFile &file, size_t size);
    void say_save_failed(const QString &why);
    // The worker's log, as the helpers say their lines.
    Say say();

    // The board of the job's mmc_type, looked up as the job starts; never null once it runs.
    const BoardInfo *board_ = nullptr;
    // The file the bytes read go to while a dump or a save read runs.
    ImageFile *image_ = nullptr;
};
