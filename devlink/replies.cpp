#include "devlink/replies.h"
#include "common/little_endian.h"
#include "common/snes_header.h"
#include "devlink/devlink.h"

#include <algorithm>
#include <cstring>

namespace {

// Bus address and size of the known bytes: the last 64 bytes of the header
// area, from the header on.
constexpr uint32_t known_size = header_area_size - header_in_area;
constexpr uint32_t known_at = header_area_address + header_in_area;
// A reply is told from the one before by its first bytes; a known reply is this long.
constexpr uint32_t compared = 16;

// The first bytes of a reply.
struct Head {
    uint8_t bytes[compared];
    uint32_t length = 0; // 0 while they are unknown

    void take(const uint8_t *from, uint32_t n)
    {
        length = std::min(n, compared);
        std::memcpy(bytes, from, length);
    }
    // Whether the first bytes of `other` differ from these (false when unknown).
    bool differs(const uint8_t *other, uint32_t n) const
    {
        const uint32_t m = std::min(n, length);
        return m > 0 && std::memcmp(other, bytes, m) != 0;
    }
};

struct Replies {
    Head area;                 // what offset 0 of N-DRIVER.DMP surely holds now
    Head piece;                // the last piece read
    bool run_of_equal = false; // and the one before it began alike
    uint8_t known[known_size]; // the bus bytes at known_at
    bool known_read = false;
} replies;

uint32_t exchange(uint32_t address, uint8_t *dest, uint32_t n)
{
    uint8_t sector[sector_size] = {};
    put_command(sector, cmd_ram_read);
    put_le(sector + 4, address, 3);
    put_le(sector + 8, n, 2);
    // When the command was not sent, the reply area still holds an earlier
    // reply, so nothing is delivered.
    if (send_sectors(sector, sizeof sector) == 0)
        return 0;
    return read_reply(0, dest, n);
}

bool stale()
{
    device_state.stale_reply = true;
    return false;
}

// Puts known bytes that begin unlike `unlike` (n of them; any when n is 0)
// into the reply area, with one exchange, or two when the first is not answered.
bool place_known(const uint8_t *unlike, uint32_t n)
{
    if (!replies.known_read) {
        if (bus_cpu_read(known_at, replies.known, known_size) != int32_t(known_size))
            return false;
        replies.known_read = true;
    }
    const uint32_t m = std::min(n, compared);
    uint8_t reply[compared];
    int asked = 0;
    for (uint32_t k = 0; k + compared <= known_size; ++k) {
        const uint8_t *candidate = replies.known + k;
        if (m > 0 && std::memcmp(candidate, unlike, m) == 0)
            continue;
        // The second time round, the bytes must also differ from the reply
        // that went unanswered, which is still in the area.
        if (asked > 0 && std::memcmp(candidate, reply, compared) == 0)
            continue;
        if (exchange(known_at + k, reply, compared) != compared)
            return false;
        if (std::memcmp(reply, candidate, compared) == 0) {
            replies.area.take(reply, compared);
            return true;
        }
        if (++asked == 2)
            return stale(); // twice the area did not show the known bytes, so the device does not answer
    }
    return stale(); // no known bytes tell the reply apart (there may be no cartridge)
}

} // namespace

uint32_t fresh_ram_read(uint32_t address, uint8_t *dest, uint32_t n)
{
    // While nothing is known of the reply area (the first read of a job), or in
    // a run of equal pieces (blank save space, say) where the next one will look
    // like the last reply again, known bytes go there first: the reply then
    // surely differs from what was there, at the cost of one exchange, not two.
    if ((replies.area.length == 0 || replies.run_of_equal) &&
        !place_known(replies.piece.bytes, replies.piece.length))
        return 0;
    uint32_t got = exchange(address, dest, n);
    if (got != n)
        return got;
    if (!replies.area.differs(dest, n)) {
        if (!place_known(dest, n))
            return 0;
        if ((got = exchange(address, dest, n)) != n)
            return got;
        if (!replies.area.differs(dest, n))
            return stale();
    }
    replies.run_of_equal = replies.piece.length && !replies.piece.differs(dest, n);
    replies.piece.take(dest, n);
    replies.area.take(dest, n);
    return n;
}

void forget_reply_area()
{
    replies = Replies{};
}
