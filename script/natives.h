// The four natives a mapper script calls; internal to the script host.
#pragma once

#include <squirrel.h>

SQInteger cpu_read(HSQUIRRELVM vm);
SQInteger cpu_write(HSQUIRRELVM vm);
SQInteger ram_read(HSQUIRRELVM vm);
SQInteger ram_write(HSQUIRRELVM vm);

class JobRecord;
class QString;

