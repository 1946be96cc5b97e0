#include "script/script_host.h"
#include "script/natives.h"

#include <QCoreApplication>
#include <QFile>

#include <sqstdaux.h>
#include <sqstdio.h>

#include <cstdarg>
#include <cstdio>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("FamicomThread", text);
}

// Thrown by the watch to leave a script that the job no longer wants, and
// caught where the host entered the engine. The engine is closed right after,
// so no state it leaves half-way matters.
struct ScriptStopped {};

// Runs before every line change and every call the script makes. A script that
// loops without a transfer never reaches the natives' cancel check, so Cancel
// is looked at here as well. (A loop written on one line has no line changes:
// only the calls it makes are seen.)
void watch_cancel(HSQUIRRELVM vm, SQInteger, const SQChar *, SQInteger, const SQChar *)
{
    JobRecord &job = *static_cast<JobRecord *>(sq_getforeignptr(vm));
    if (!job.cancel_requested)
        return;
    if (job.transfer_failure.isEmpty())
        job.transfer_failure = cancel_failure(job);
    throw ScriptStopped{};
}

// Loads and runs the script file's top-level code; false when it did not run to its end.
bool run_file(HSQUIRRELVM vm, const QByteArray &path)
{
    try {
        return SQ_SUCCEEDED(sqstd_dofile(vm, path.constData(), SQFalse, SQTrue));
    } catch (const ScriptStopped &) {
        return false;
    }
}

void register_native(HSQUIRRELVM vm, const char *name, SQFUNCTION native)
{
    sq_pushroottable(vm);
    sq_pushstring(vm, name, -1);
    sq_newclosure(vm, native, 0);
    sq_newslot(vm, -3, SQFalse);
    sq_pop(vm, 1);
}

bool run_script_stage(HSQUIRRELVM vm, JobRecord &job, const JobKindInfo &entry)
{
    if (!run_file(vm, QFile::encodeName(job.script_path))) {
        // A cancel or a stopped transfer is the worker's to report.
        if (job.transfer_failure.isEmpty())
            emit job.log(tr("dump core script error") + QLatin1Char('\n'));
        return false;
    }
    if (!job.transfer_failure.isEmpty())
        return false; // stopped in its top-level code

    emit job.log(tr(entry.start_line));
    const int size = job.*entry.size;
    const int start = job.position;
    switch (invoke_script_function(vm, entry.entry, job, {size, size})) {
    case ScriptCall::missing:
        emit job.log(tr("The mapper script has no %1 function.").arg(QLatin1String(entry.entry)));
        return false;
    case ScriptCall::failed:
        // The engine has reported its error; a stopped transfer is reported by the worker.
        return false;
    case ScriptCall::returned:
        break;
    }
    if (!job.transfer_failure.isEmpty())
        return false;
    // A script that returns early would leave a file with a zero tail, or half a save written.
    if (job.position - start != size) {
        emit job.log(tr("The mapper script moved %1 of %2 bytes.").arg(job.position - start).arg(size));
        return false;
    }
    emit job.log(tr(entry.finish_line));
    return true;
}

} // namespace

HSQUIRRELVM create_script_vm(JobRecord &job)
{
    HSQUIRRELVM vm = sq_open(1024);
    sq_setforeignptr(vm, &job);
    sq_setprintfunc(vm, script_print, script_print);
    sq_pushroottable(vm);
    sqstd_seterrorhandlers(vm);
    sqstd_register_iolib(vm);
    // Line changes are seen only in code compiled with line information.
    sq_enabledebuginfo(vm, SQTrue);
    sq_setnativedebughook(vm, watch_cancel);
    return vm;
}

ScriptCall invoke_script_function(HSQUIRRELVM vm, const char *name, JobRecord &job,
                                  std::initializer_list<int> integers)
{
    const SQInteger top = sq_gettop(vm);
    sq_pushroottable(vm);
    sq_pushstring(vm, name, -1);
    if (SQ_FAILED(sq_get(vm, -2))) {
        sq_settop(vm, top);
        return ScriptCall::missing;
    }
    sq_pushroottable(vm);
    sq_pushuserpointer(vm, &job);
    for (int value : integers)
        sq_pushinteger(vm, value);
    SQRESULT result;
    try {
        result = sq_call(vm, SQInteger(integers.size()) + 2, SQFalse, SQTrue);
    } catch (const ScriptStopped &) {
        return ScriptCall::failed; // the engine's stack is left as it was: it is only closed now
    }
    sq_settop(vm, top);
    return SQ_SUCCEEDED(result) ? ScriptCall::returned : ScriptCall::failed;
}

void script_print(HSQUIRRELVM vm, const char *format, ...)
{
    JobRecord &job = *static_cast<JobRecord *>(sq_getforeignptr(vm));
    if (!job.transfer_failure.isEmpty())
        return; // the job is stopping; the worker reports why in one line
    char text[1024] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    emit job.log(QString::fromUtf8(text));
}

bool run_job_script(JobRecord &job)
{
    return run_job_script(job, job.kind);
}

bool run_job_script(JobRecord &job, JobKind kind)
{
    const JobKindInfo &entry = kind_info(kind);
    job.sram_written = 0;
    if (!entry.entry) {
        emit job.log(tr("Unknow operate!"));
        return false;
    }
    HSQUIRRELVM vm = create_script_vm(job);
    register_native(vm, "cpu_read", cpu_read);
    register_native(vm, "cpu_write", cpu_write);
    register_native(vm, "ram_read", ram_read);
    register_native(vm, "ram_write", ram_write);
    const bool ok = run_script_stage(vm, job, entry);
    sq_pop(vm, 1);
    sq_close(vm);
    return ok;
}
