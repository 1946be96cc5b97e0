#include "jobs/famicom_thread.h"

int FamicomThread::job_size() const
{
    switch (kind) {
    case RomDump:
        return rom_size;
    case SaveRead:
    case SaveWrite:
        return ram_size;
    default:
        return 0;
    }
}

void FamicomThread::canceled()
{
    cancel_requested = true;
}
