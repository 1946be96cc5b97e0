#include "script/job_record.h"

// Sets the limit that script transfers are checked against.
int JobRecord::job_size() const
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
