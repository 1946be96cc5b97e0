// sfc-cli verify: the checks a dump gets, on a file, with no device: the
// cartridge's own checksum where the board keeps its header, the evidence of
// an overdump, and the title table's and the DAT files' word on its bytes.
#include "cli/cli.h"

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
#include <vector>

namespace {

// Copiers wrote a 512-byte header of their own before the image.
constexpr size_t copier_header = 512;

// The board whose header place holds a header: its checksum and complement
// agree there, and its map mode names a board that keeps it there.
const BoardInfo &board_of_image(const QByteArray &image)
{
    const BoardInfo *best = find_board(board_lorom);
    int best_score = -1;
    for (const int plain : {board_lorom, board_hirom, board_exhirom}) {
        const BoardInfo &place = *find_board(plain);
        if (size_t(image.size()) < place.header_offset + header::end)
            continue;
        const auto *h = reinterpret_cast<const uint8_t *>(image.constData()) + place.header_offset;
        const BoardInfo *named = find_board(board_of_header(h));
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
    QFile file(arguments.file);
    QString why;
    if (!open_regular_file(file, &why)) {
        complain(QStringLiteral("%1 cannot be read: %2").arg(arguments.file, why));
        return finish(arguments, exit_failed, {{QStringLiteral("file"), arguments.file}});
    }
    QByteArray image = file.readAll();
    const bool headered = image.size() % 1024 == int(copier_header);
    if (headered) {
        print_line(QStringLiteral("The file starts with a copier's header of %1 bytes: the image after it is checked.")
                       .arg(copier_header));
        image.remove(0, int(copier_header));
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
    const size_t size = findings.check(bytes, size_t(image.size()), *board, say);
    findings.saved(size, digests_of(bytes, size), say);
    std::future<std::shared_ptr<const DatFiles>> dats =
        load_dat_files_in_background(QStringList{dat_folder()} + arguments.dat_folders);
    findings.compare(cartridge, dats, say);

    QJsonObject result = dump_json(findings, arguments.file);
    result[QStringLiteral("board")] = QLatin1String(board->profile_name);
    result[QStringLiteral("copier_header")] = headered;
    return finish(arguments, !findings.checksum_ok || findings.known_dump_differs ? exit_disputed : exit_ok, result);
}
