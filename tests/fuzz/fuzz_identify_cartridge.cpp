// identifyCartridge on arbitrary 8 KiB header areas (the first 8 KiB of the
// input), with the cartridge's answers to its probes taken from the rest: a
// byte that says whether the device is gone (1), then the probe bytes. Every
// read of DUMP.ROM delivers the next probe byte wherever it reads, and fails
// once they run out. The area is exactly 8 KiB, so
// ASan sees any access outside it; what the report shows must be consistent.
#include "cartridge/header_reader.h"

#include "common/boards.h"
#include "devlink/devlink.h"
#include "platform/platform.h"

#include "tests/support/fuzz_input.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

class ProbedCartridge : public platform::Backend {
public:
    std::vector<uint8_t> probes;
    size_t next = 0;
    bool gone = false;

    ProbedCartridge() { platform::set_backend(this); }

    uint32_t drive_mask() override { return gone ? 0 : 1u << ('D' - 'A'); }
    bool is_removable(char) override { return true; }
    std::string volume_label(char) override { return "FUZZ"; }
    std::string volume_root(char) override { return "D:\\"; }
    bool bind_volume(char) override { return true; }
    long read_direct(const std::string &path, uint64_t, void *dest, size_t count) override
    {
        if (gone || path != "D:\\DUMP.ROM" || next >= probes.size())
            return -1;
        std::memset(dest, probes[next++], count);
        return long(count);
    }
    long write_file(const std::string &path, const void *, size_t count) override
    {
        return gone || path != "D:\\CMD.CMD" ? -1 : long(count);
    }
    void sleep_ms(unsigned) override {}
};

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool is_sram_size(uint32_t size)
{
    return size == 0 || (size >= 1024 && (size & (size - 1)) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ProbedCartridge cartridge;
    const size_t area_bytes = std::min<size_t>(size, header_area_size);
    const std::unique_ptr<uint8_t[]> area(new uint8_t[header_area_size]());
    std::memcpy(area.get(), data, area_bytes);
    FuzzInput in(data + area_bytes, size - area_bytes);
    cartridge.gone = in.take<uint8_t>() == 1;
    cartridge.probes = in.bytes(in.left());
    cartridge.next = 0;
    device_state = {};
    device_state.drive_letter = 'D';

    CartInfo info;
    const bool identified = identifyCartridge(area.get(), info);
    require(!identified || info.romSize != 0);
    require(is_sram_size(info.ramSize));
    if (info.year == QLatin1String("unknow")) // decoded from the header, not a table row
        require(find_board(info.mmcType) != nullptr && info.mmcType != board_homebrew);
    return 0;
}
