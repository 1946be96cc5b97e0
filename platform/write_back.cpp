/*
 * Asks Linux to begin writing a file range to disk without waiting for completion; elsewhere does
 * nothing.
 */
#include "platform/platform.h"

#ifdef __linux__
#include <fcntl.h>
#endif

namespace platform {

void start_write_back(int fd, uint64_t offset, uint64_t length)
{
#ifdef __linux__
    sync_file_range(fd, off64_t(offset), off64_t(length), SYNC_FILE_RANGE_WRITE);
#else
    (void)fd, (void)offset, (void)length;
#endif
}

} // namespace platform
