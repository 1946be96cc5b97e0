// What a cartridge job found out, as one value: the worker fills it during
// its run, and the window, sfc-cli, the bench and the tests read it once the
// run has ended.
#pragma once

#include "cartridge/header_reader.h"
#include "jobs/dump_findings.h"
#include "jobs/save_safety.h"

struct JobOutcome {
    bool no_device = false; // no device was found
    CartInfo cartridge;     // the cartridge in the header area when it started
    DumpFindings dump;      // what a dump is known to be
    SaveSafety save;        // a save job's file, backup and what its save looked like
};
