// How fast a dump's digests are taken, each alone and all three as a job
// takes them, before (the program's own table CRC-32, Qt's SHA-1 and MD5, one
// after the other on one thread) and now (zlib and libcrypto, the CRC-32 with
// the SHA-1 beside the MD5), over the same bytes in one run.
#pragma once

namespace bench {

void print_digest_rates();

} // namespace bench
