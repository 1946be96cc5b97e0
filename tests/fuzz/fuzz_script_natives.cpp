// The four script natives called from script code with argument lists
// decoded from the input (0-12 arguments: integers of any value, floats,
// strings, null, booleans, tables, the job's handle and other userpointers),
// on a job whose kind, sizes, cursor and state also come from the input. The
// job buffer is exactly the job's size, so ASan sees any access outside it;
// the cursor must stay within the job.
#include "tests/support/fake_backend.h"
#include "script/job_record.h"
#include "script/natives.h"
#include "script/script_host.h"

#include "devlink/devlink.h"

#include "tests/fuzz/exact_buffer.h"
#include "tests/support/fuzz_input.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr SQFUNCTION natives[] = {cpu_read, cpu_write, ram_read, ram_write};

// Calls a native with the given arguments from script code, as a mapper
// script does: the engine is in the state it is in during a job.
constexpr char call_source[] =
    "return function(native, ...) { local args = [this]; args.extend(vargv); return native.acall(args); }";

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// The device: a fake volume at D: whose DUMP.ROM holds a pattern.
struct Machine {
    FakeBackend fake;
    JobRecord job;
    int other = 0; // a userpointer that is not the job

    Machine()
    {
        std::vector<uint8_t> &rom = fake.add_device('D').files["DUMP.ROM"];
        for (size_t i = 0; i < rom.size(); ++i)
            rom[i] = uint8_t(i ^ (i >> 8) ^ (i >> 16));
        device_state = {};
        require(connect_device());
    }
};

constexpr int32_t largest_job = 0xC00100; // a little more than the largest ROM

// Sizes up to the largest job, or negative.
int32_t job_size_from(FuzzInput &in)
{
    const int32_t size = in.take<int32_t>();
    return size > largest_job ? size % 0x20001 : size;
}

void push_argument(HSQUIRRELVM vm, FuzzInput &in, Machine &m)
{
    switch (in.choice(8)) {
    case 0:
        sq_pushinteger(vm, in.take<SQInteger>());
        break;
    case 1:
        sq_pushfloat(vm, in.take<SQFloat>());
        break;
    case 2: {
        const std::vector<uint8_t> text = in.bytes(in.choice(17));
        sq_pushstring(vm, reinterpret_cast<const SQChar *>(text.data()), SQInteger(text.size()));
        break;
    }
    case 3:
        sq_pushnull(vm);
        break;
    case 4:
        sq_pushbool(vm, in.take<uint8_t>() & 1);
        break;
    case 5:
        sq_pushuserpointer(vm, &m.job);
        break;
    case 6:
        sq_pushuserpointer(vm, &m.other);
        break;
    default:
        sq_newtable(vm);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Machine m;
    FuzzInput in(data, size);
    JobRecord &job = m.job;
    m.fake.reads.clear();
    m.fake.mailbox_writes.clear();
    const uint8_t flags = in.take<uint8_t>();
    m.fake.fail_writes = flags & 1;
    device_state.drive_letter = flags & 2 ? 'E' : 'D'; // E: a device that has gone away
    job.cancel_requested = flags & 4;
    job.transfer_failure = flags & 8 ? QStringLiteral("earlier failure") : QString();

    // Every kind there is: a flash write moves nothing, and its job size is 0.
    job.kind = JobKind(in.choice(4));
    job.rom_size = job_size_from(in);
    job.ram_size = job_size_from(in);
    const int32_t job_size = job.job_size();
    const int32_t end = job_size > 0 ? job_size : 0;
    // Exactly the job's size: nothing more to hide an overrun in.
    static ExactBuffer buffer(largest_job);
    job.buffer = job_size > 0 ? buffer.take(size_t(job_size)) : nullptr;
    job.position = int32_t(in.take<uint32_t>() % (uint32_t(end) + 1));

    HSQUIRRELVM vm = create_script_vm(job);
    // The natives alone: the engine is called directly here, and the host's
    // cancel watch leaves a script only through the host's own calls.
    sq_setnativedebughook(vm, nullptr);
    require(SQ_SUCCEEDED(sq_compilebuffer(vm, call_source, SQInteger(sizeof call_source - 1), "call", SQTrue)));
    sq_pushroottable(vm);
    require(SQ_SUCCEEDED(sq_call(vm, 1, SQTrue, SQFalse)));
    const SQInteger call = sq_gettop(vm);
    // A native that stops the job suspends the engine: the script is over.
    for (int calls = 0; calls < 16 && in.left() > 0 && sq_getvmstate(vm) != SQ_VMSTATE_SUSPENDED; ++calls) {
        const SQInteger top = sq_gettop(vm);
        sq_push(vm, call);
        sq_pushroottable(vm); // this
        sq_newclosure(vm, natives[in.choice(4)], 0);
        const unsigned count = in.choice(13);
        for (unsigned i = 0; i < count; ++i)
            push_argument(vm, in, m);
        const int before = job.position;
        sq_call(vm, SQInteger(count) + 2, SQFalse, SQFalse);
        sq_settop(vm, top);
        require(job.position >= before && job.position <= end);
    }
    sq_close(vm);
    job.buffer = nullptr;
    return 0;
}
