// The cartridge job worker: carries out the job its record describes.
#pragma once

#include "script/job_record.h"

class FamicomThread : public JobRecord {
    Q_OBJECT

public slots:
    void canceled();

protected:
    void run() override;

private:
    bool run_job();
    // Whether the board reaches the job's size; says so when it does not.
    bool within_reach();
    bool load_save_file();
    bool save_buffer(int size);
};
