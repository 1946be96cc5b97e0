// The cartridge job worker: carries out the order its record holds, which
// the door (job_request.h) admitted and started. Its helpers hold the rest:
// the file a dump or a save read ends in (ImageFile), what a dump is known to
// be (DumpFindings), the care for a save's bytes (SaveSafety).
#pragma once

#include "jobs/job_outcome.h"
#include "script/job_record.h"

#include <memory>

class DatLoading;
class ImageFile;

class FamicomThread : public JobRecord {
    Q_OBJECT

public:
    // What the last job found out; read once its run has finished.
    JobOutcome outcome;

    void filled(int end) override;

public slots:
    void canceled();

protected:
    void run() override;

private:
    bool run_job();
    // The script stage for a job of this kind, with its failure said.
    bool run_script(JobKind stage);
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

    // The file the bytes read go to while a dump or a save read runs.
    ImageFile *image_ = nullptr;
};
