// sfc-cli verify: the checks a dump gets, on a file, with no device: the
// cartridge's own checksum where the board keeps its header, the evidence of
// an overdump, and the title table's and the DAT files' word on its bytes.
#include "cli/cli.h"
#include "cli/signals.h"

#include "cartridge/console_lines.h"
#include "cartridge/game_table.h"
#include "cartridge/header_reader.h"
#include "common/boards.h"
#include "common/crc32.h"
#include "common/little_endian.h"
#include "jobs/dat_files.h"
#include "jobs/dump_findings.h"
#include "jobs/file_digests.h"
#include "jobs/user_files.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

// Copiers wrote a 512-byte header of their own before the image: a few
// fields first, every byte after them zero. The Super Wild Card's size, mode
// and its marker AA BB 04 fill bytes 0-10 (its manual's header page, kept as
// files/docs/snes/Swchead.txt in quickdev16), the Pro Fighter's size and flags
// bytes 0-5 (the hkpr.info SNES wiki, "cartridge header"), the Game Doctor's
// name at most bytes 0-15.
constexpr size_t copier_header = 512;
constexpr size_t copier_fields = 16;

bool is_copier_header(const QByteArray &start)
{
    return start.size() == int(copier_header) &&
           std::all_of(start.begin() + copier_fields, start.end(), [](char c) { return c == 0; });
}

// No cartridge is larger than the bus it is read through, whose 24 address
// bits reach 16 MiB: a larger file is no cartridge's dump.
constexpr qint64 largest_image = qint64(1) << 24;

// The board whose header place holds a header: its checksum and complement
// agree there, and its map mode names a board that keeps it there. A map byte
// that the title runs into names nothing: where no chip names the board, the
// place that agrees decides alone.
const BoardInfo &board_of_image(const QByteArray &image)
{
    const BoardInfo *best = find_board(board_lorom);
    int best_score = -1;
    for (const int plain : {board_lorom, board_hirom, board_exhirom}) {
        const BoardInfo &place = *find_board(plain);
        if (size_t(image.size()) < place.header_offset + header::end)
            continue;
        const auto *h = reinterpret_cast<const uint8_t *>(image.constData()) + place.header_offset;
        const bool map_byte_says = !title_runs_into_map_byte(h) || find_chip(chip_bytes_of(h)).board > 0;
        const BoardInfo *named = map_byte_says ? find_board(board_of_header(h)) : nullptr;
        const bool agrees = (get_le(h + header::checksum, 2) ^ get_le(h + header::complement, 2)) == 0xFFFF;
        const bool here = named && named->header_offset == place.header_offset;
        const int score = (agrees ? 2 : 0) + (here ? 1 : 0);
        if (score > best_score) {
            best_score = score;
            best = here ? named : &place;
        }
    }
    return *best;
}

} // namespace

int run_verify(const Arguments &arguments)
{
    const BoardInfo *board = nullptr;
    if (!arguments.board.isEmpty()) {
        board = board_option(arguments.board);
        if (!board)
            return exit_usage;
    }
    // Ctrl-C, SIGTERM and SIGHUP end the reading and the wait for the DAT
    // files: the command ends as a cancelled one, with its object.
    std::atomic<bool> cancel{false};
    cancel_on_signals(&cancel);
    const struct Unwatched {
        ~Unwatched() { cancel_on_signals(nullptr); }
    } unwatched;
    const auto cancelled = [&](const QJsonObject &result) {
        print_line(QStringLiteral("Canceled by user."));
        return finish(arguments, exit_signalled + caught_signal(), result);
    };
    const QJsonObject just_the_file{{QStringLiteral("file"), arguments.file}};

    QFile file(arguments.file);
    QString why;
    if (!open_regular_file(file, &why)) {
        complain(QStringLiteral("%1 cannot be read: %2").arg(shown_name(arguments.file), why));
        return finish(arguments, exit_failed, just_the_file);
    }
    const qint64 size = file.size();
    const bool headered = size % 1024 == qint64(copier_header) && is_copier_header(file.peek(copier_header));
    const qint64 image_size = size - (headered ? qint64(copier_header) : 0);
    if (image_size > largest_image) {
        complain(QStringLiteral("%1 holds %2 bytes, more than the 16 MiB a cartridge's bus reaches: it is no dump of a "
                                "cartridge, and nothing was checked")
                     .arg(shown_name(arguments.file))
                     .arg(size));
        return finish(arguments, exit_failed, just_the_file);
    }
    if (headered)
        print_line(QStringLiteral("The file starts with a copier's header of %1 bytes: the image after it is checked.")
                       .arg(copier_header));
    else if (size % 1024 == qint64(copier_header))
        print_line(QStringLiteral("The file holds %1 bytes more than whole kilobytes, but they begin no copier's header: "
                                  "the whole file is checked.")
                       .arg(copier_header));
    // Read while the file is.
    DatLoading dats(QStringList{dat_folder()} + arguments.dat_folders);

    // The image, read a piece at a time, its digests taken as the pieces come.
    if (headered)
        file.skip(qint64(copier_header));
    QByteArray image(int(image_size), Qt::Uninitialized);
    RunningDigests digests;
    for (qint64 at = 0; at < image_size;) {
        if (cancel)
            return cancelled(just_the_file);
        const qint64 n = file.read(image.data() + at, std::min<qint64>(image_size - at, 1 << 20));
        if (n <= 0) {
            complain(QStringLiteral("%1 cannot be read: %2")
                         .arg(shown_name(arguments.file),
                              n < 0 ? file.errorString() : QStringLiteral("it ended before its size")));
            return finish(arguments, exit_failed, just_the_file);
        }
        const auto *piece = reinterpret_cast<const uint8_t *>(image.constData()) + at;
        digests.add_crc_sha1(piece, size_t(n));
        digests.add_md5(piece, size_t(n));
        at += n;
    }

    // The title table knows a cartridge by the CRC-32 of its header area.
    CartInfo cartridge;
    const BoardInfo &place = board ? *board : board_of_image(image);
    const uint32_t area_at = place.header_offset - header_in_area;
    if (size_t(image.size()) >= area_at + header_area_size) {
        std::vector<uint8_t> area(image.constData() + area_at, image.constData() + area_at + header_area_size);
        if (findGame(crc32_buffer(area.data(), area.size())))
            identifyCartridge(area.data(), cartridge);
    }
    if (!board)
        board = cartridge.headerCrc ? find_board(cartridge.mmcType) : &place;
    print_line(QStringLiteral("Board: %1").arg(QLatin1String(board->profile_name)));

    const auto *bytes = reinterpret_cast<const uint8_t *>(image.constData());
    const Say say = print_line;
    DumpFindings findings;
    const size_t kept = findings.check(bytes, size_t(image.size()), *board, &dats, cancel, say);
    // An overdump's digests are of its real size, taken again; else they are the ones taken as it was read.
    findings.saved(kept, kept == size_t(image.size()) ? digests.result()
                                                      : digests_of(bytes, kept),
                   say);
    findings.compare(cartridge, &dats, cancel, say);

    QJsonObject result = dump_json(findings, arguments.file);
    result[QStringLiteral("board")] = QLatin1String(board->profile_name);
    result[QStringLiteral("copier_header")] = headered;
    if (cancel)
        return finish(arguments, exit_signalled + caught_signal(), result);
    return finish(arguments, findings.checksum_disputed() || findings.known_dump_differs ? exit_disputed : exit_ok, result);
}
