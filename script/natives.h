// The four natives a mapper script calls; internal to the script host.
#pragma once

#include <squirrel.h>

SQInteger cpu_read(HSQUIRRELVM vm);
SQInteger cpu_write(HSQUIRRELVM vm);
SQInteger ram_read(HSQUIRRELVM vm);
SQInteger ram_write(HSQUIRRELVM vm);

class JobRecord;
class QString;

// Why a cancelled job stopped: "Canceled by user.", and, when the running save
// write had begun, where it stopped.
QString cancel_failure(const JobRecord &job);
