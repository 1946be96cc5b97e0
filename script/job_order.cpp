/*
 * Keeps one constant record per job kind and finds it by the kind's code, which is how an order
 * learns its size.
 */
#include "script/job_order.h"

namespace {

// The flash write's mostly null record holds index 1, so that SaveRead stays at 2.
constexpr JobKindInfo kinds[] = {
    {JobKind::RomDump, "cpu_dump", &JobOrder::rom_size, "Start dump rom...", "Dump rom finish.",
     "Reading data from ROM to file:", "Dump", true, true},
    {JobKind::FlashWrite, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {JobKind::SaveRead, "save_dump", &JobOrder::ram_size, "Start dump save...", "Dump save finish.",
     "Reading data from save to file:", "Read RAM", true, false},
    {JobKind::SaveWrite, "save_write", &JobOrder::ram_size, "Start write save...", "Write save finish.",
     "Writing save to cartridge from file:", "Write RAM", false, false},
};

// A kind's record is the one at its code.
constexpr bool in_order()
{
    for (size_t i = 0; i < sizeof kinds / sizeof kinds[0]; ++i)
        if (int(kinds[i].kind) != int(i))
            return false;
    return true;
}
static_assert(in_order(), "the kinds' records stand in the order of their codes");

} // namespace

const JobKindInfo &kind_info(JobKind kind)
{
    // Unchecked index: kind must be one of the enum's values.
    return kinds[int(kind)];
}

int JobOrder::job_size() const
{
    const JobKindInfo &info = kind_info(kind);
    // The record's member pointer picks the field of this order: ram_size for SaveRead, say.
    return info.size ? this->*info.size : 0;
}
