// The cartridge job worker: carries out the job its record describes.
#pragma once

#include "cartridge/header_reader.h"
#include "script/job_record.h"

class FamicomThread : public JobRecord {
    Q_OBJECT

public slots:
    void canceled();

protected:
    void run() override;

    // What the job found in the cartridge's header area when it started.
    CartInfo cartridge;
    // Where the save a save write replaced is kept; "" when none was made.
    QString backup;

private:
    bool run_job();
    // Reads the header area and identifies the cartridge.
    bool identify();
    // The script stage for a job of this kind, with its failure said.
    bool run_script(int stage);
    // Reads the cartridge's save and keeps it in the data folder's saves/.
    bool back_up_save();
    // Whether the board reaches the job's size; says so when it does not.
    bool within_reach();
    bool load_save_file();
    bool save_buffer(int size);
};
