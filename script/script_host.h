// The mapper script host: one Squirrel engine per job, the four natives that
// move bytes between the cartridge and the job buffer, and the entry call.
#pragma once

#include "script/job_record.h"

#include <initializer_list>

struct SQVM;
typedef SQVM *HSQUIRRELVM;

// The whole script stage of one job, on the job's thread. True only when the
// script file loaded, its top-level code ran and its entry function ran to its
// end having moved the whole job size: a missing entry function, an error
// inside it, a stopped transfer (job.transfer_failure), a cancel seen while the
// script runs, or fewer bytes moved than asked make the stage fail.
bool run_job_script(JobRecord &job);
// The same for a job of another kind with this record's sizes and buffer: a
// save write backs the save up by running the script's save_dump first.
bool run_job_script(JobRecord &job, JobKind kind);

// Why a cancelled job stopped: "Canceled by user.", and, when the running save
// write had begun, where it stopped.
QString cancel_failure(const JobRecord &job);

// Opens an engine for the job with the root table pushed, print and error
// functions and the input/output library installed, and with a watch that
// ends the script when the job is cancelled, wherever the script is. The
// watch leaves the script by an exception that only the host's own ways in
// (run_job_script, invoke_script_function) catch: code that calls into the
// engine otherwise removes it (sq_setnativedebughook with null).
HSQUIRRELVM create_script_vm(JobRecord &job);

// How a call of a script function ended.
enum class ScriptCall {
    returned, // ran to its end
    failed,   // raised an error, which the engine has logged, or was stopped
    missing,  // the root table has no such function
};
// Calls the root-table function `name` with the job handle and the integers.
ScriptCall invoke_script_function(HSQUIRRELVM vm, const char *name, JobRecord &job,
                                  std::initializer_list<int> integers);
// The engine's print and error function: one job log line per call.
void script_print(HSQUIRRELVM vm, const char *format, ...);

