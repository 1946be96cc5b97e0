// sfc-cli verify: the checks a dump gets, on files, with no device: the
// cartridge's own checksum where the board keeps its header, the evidence of
// an overdump, and the title table's and the DAT files' word on its bytes.
// One file is said as a dump is; many (or a folder of them) one line each,
// then a summary, the DAT files read once for all.
#include "cli/cli.h"
#include "cli/signals.h"

#include "vocabulary/vocabulary.h"
#include "cartridge/game_table.h"
#include "cartridge/header_reader.h"
#include "common/boards.h"
#include "common/crc32.h"
#include "common/little_endian.h"
#include "jobs/dat_files.h"
#include "jobs/dump_findings.h"
#include "jobs/dat_name.h"
#include "jobs/file_digests.h"
#include "jobs/user_files.h"
#include "jobs/zip_image.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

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

// The files a folder holds that are taken for cartridge images, by their
// names' ends: what dumpers and copiers write, and zips of one.
bool image_name(const QString &name)
{
    static const char *const ends[] = {".sfc", ".smc", ".swc", ".fig", ".bin", ".zip"};
    return std::any_of(std::begin(ends), std::end(ends),
                       [&](const char *end) { return name.endsWith(QLatin1String(end), Qt::CaseInsensitive); });
}

bool is_zip(const QString &name)
{
    return name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

// Each file named, and the images in each folder named and the folders in
// it, in the order of their paths.
QStringList files_to_check(const QStringList &arguments)
{
    QStringList files;
    for (const QString &a : arguments) {
        if (!QFileInfo(a).isDir()) {
            files << a;
            continue;
        }
        QStringList found;
        QDirIterator it(a, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (image_name(path))
                found << path;
        }
        found.sort();
        files += found;
    }
    return files;
}

// A file's image, its digests, and what its bytes before the image were.
struct Image {
    QByteArray bytes;
    FileDigests digests;
    bool headered = false; // a copier's 512-byte header was skipped
    bool odd_tail = false; // 512 bytes past whole kilobytes that begin no copier's header
    QString member;        // the file within a zip
};

// Reads the image of a file (or of the one file a zip holds), a piece at a
// time, taking its digests as the pieces come. False, with the reason (a
// sentence naming the file), when it cannot; a cancel leaves `why` empty.
bool read_image(const QString &path, Image &image, const std::atomic<bool> &cancel, QString *why)
{
    const auto skip_header = [&](qint64 size, const QByteArray &start) {
        image.headered = size % 1024 == qint64(copier_header) && is_copier_header(start);
        image.odd_tail = !image.headered && size % 1024 == qint64(copier_header);
    };
    if (is_zip(path)) {
        QByteArray bytes;
        QString reason;
        if (!read_zip_image(path, largest_image + qint64(copier_header), bytes, &image.member, &reason)) {
            *why = QStringLiteral("%1 cannot be read: %2").arg(shown_name(path), reason);
            return false;
        }
        skip_header(bytes.size(), bytes.left(copier_header));
        image.bytes = image.headered ? bytes.mid(copier_header) : bytes;
        if (image.bytes.size() > largest_image) {
            *why = QStringLiteral("%1 holds %2 bytes, more than the 16 MiB a cartridge's bus reaches: it is no dump of a "
                                  "cartridge, and nothing was checked")
                       .arg(shown_name(path))
                       .arg(bytes.size());
            return false;
        }
        image.digests = digests_of(reinterpret_cast<const uint8_t *>(image.bytes.constData()), size_t(image.bytes.size()));
        return true;
    }
    QFile file(path);
    QString reason;
    if (!open_regular_file(file, &reason)) {
        *why = QStringLiteral("%1 cannot be read: %2").arg(shown_name(path), reason);
        return false;
    }
    const qint64 size = file.size();
    skip_header(size, file.peek(copier_header));
    const qint64 image_size = size - (image.headered ? qint64(copier_header) : 0);
    if (image_size > largest_image) {
        *why = QStringLiteral("%1 holds %2 bytes, more than the 16 MiB a cartridge's bus reaches: it is no dump of a "
                              "cartridge, and nothing was checked")
                   .arg(shown_name(path))
                   .arg(size);
        return false;
    }
    if (image.headered)
        file.skip(qint64(copier_header));
    image.bytes = QByteArray(int(image_size), Qt::Uninitialized);
    RunningDigests digests;
    for (qint64 at = 0; at < image_size;) {
        if (cancel)
            return false;
        const qint64 n = file.read(image.bytes.data() + at, std::min<qint64>(image_size - at, 1 << 20));
        if (n <= 0) {
            *why = QStringLiteral("%1 cannot be read: %2")
                       .arg(shown_name(path), n < 0 ? file.errorString() : QStringLiteral("it ended before its size"));
            return false;
        }
        const auto *piece = reinterpret_cast<const uint8_t *>(image.bytes.constData()) + at;
        digests.add_crc_sha1(piece, size_t(n));
        digests.add_md5(piece, size_t(n));
        at += n;
    }
    image.digests = digests.result();
    return true;
}

// What one file checked came to.
struct Checked {
    enum Verdict { verified, near_miss, crc_only, unknown, unreadable } verdict = unreadable;
    bool bad_checksum = false;
    bool renamed = false;
    QJsonObject json;
};

QString verdict_name(Checked::Verdict v)
{
    switch (v) {
    case Checked::verified:
        return QStringLiteral("verified");
    case Checked::near_miss:
        return QStringLiteral("near_miss");
    case Checked::crc_only:
        return QStringLiteral("crc_only");
    case Checked::unknown:
        return QStringLiteral("unknown");
    case Checked::unreadable:
        return QStringLiteral("unreadable");
    }
    return {};
}

// Checks one file: its lines through `say`, its verdict and JSON returned.
// With --rename, a verified file takes the name its DAT entry gives it, with
// its own extension, in its own folder (a zip keeps its name).
Checked check_file(const Arguments &arguments, const QString &path, const BoardInfo *board, DatLoading *dats,
                   const std::atomic<bool> &cancel, const Say &say, QString *why)
{
    Checked checked;
    checked.json = {{QStringLiteral("file"), path}};
    Image image;
    if (!read_image(path, image, cancel, why)) {
        checked.json[QStringLiteral("status")] = verdict_name(Checked::unreadable);
        checked.json[QStringLiteral("error")] = *why;
        return checked;
    }
    if (!image.member.isEmpty())
        say(QStringLiteral("%1 holds %2: it is checked.").arg(shown_name(path), shown_name(image.member)));
    if (image.headered)
        say(QStringLiteral("The file starts with a copier's header of %1 bytes: the image after it is checked.")
                .arg(copier_header));
    else if (image.odd_tail)
        say(QStringLiteral("The file holds %1 bytes more than whole kilobytes, but they begin no copier's header: "
                           "the whole file is checked.")
                .arg(copier_header));

    // The title table knows a cartridge by the CRC-32 of its header area.
    CartInfo cartridge;
    const QByteArray &bytes = image.bytes;
    const BoardInfo &place = board ? *board : board_of_image(bytes);
    const uint32_t area_at = place.header_offset - header_in_area;
    if (size_t(bytes.size()) >= area_at + header_area_size) {
        std::vector<uint8_t> area(bytes.constData() + area_at, bytes.constData() + area_at + header_area_size);
        if (findGame(crc32_buffer(area.data(), area.size())))
            identifyCartridge(area.data(), cartridge);
    }
    if (!board)
        board = cartridge.headerCrc ? find_board(cartridge.mmcType) : &place;
    say(QStringLiteral("Board: %1").arg(QLatin1String(board->profile_name)));

    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    DumpFindings findings;
    findings.checks_only = true;
    const size_t kept = findings.check(data, size_t(bytes.size()), *board, dats, cancel, say);
    // An overdump's digests are of its real size, taken again; else they are the ones taken as it was read.
    findings.saved(kept, kept == size_t(bytes.size()) ? image.digests : digests_of(data, kept), say);
    findings.compare(cartridge, dats, cancel, say);

    const auto near = std::any_of(findings.dat_words.begin(), findings.dat_words.end(), [](const DatWord &w) {
        return w.kind == DatWord::size_differs || w.kind == DatWord::sha1_differs;
    });
    const auto crc_alone = std::any_of(findings.dat_words.begin(), findings.dat_words.end(),
                                       [](const DatWord &w) { return w.kind == DatWord::crc_only; });
    checked.verdict = findings.verified                     ? Checked::verified
                      : near || findings.known_dump_differs ? Checked::near_miss
                      : crc_alone                           ? Checked::crc_only
                                                            : Checked::unknown;
    checked.bad_checksum = findings.checksum_disputed() || findings.known_dump_differs;

    QString file = path;
    if (arguments.rename && findings.verified && !findings.dat_file.isEmpty() && !cancel) {
        if (!image.member.isEmpty()) {
            say(QStringLiteral("%1 is a zip: it keeps its name.").arg(shown_name(path)));
        } else {
            const QString suffix = QFileInfo(path).suffix();
            const QString name = dat_name_with_suffix(findings.dat_file, suffix.isEmpty() ? QStringLiteral("sfc") : suffix);
            const Renamed r = rename_as_dat_names(file, name, arguments.force, say);
            if (r == Renamed::taken)
                say(QStringLiteral("%1 is there already: the file keeps its name (give --force to replace it).")
                        .arg(shown_name(QFileInfo(path).dir().absoluteFilePath(name))));
            checked.renamed = r == Renamed::done && file != path;
        }
    }
    checked.json = dump_json(findings, file);
    checked.json[QStringLiteral("board")] = QLatin1String(board->profile_name);
    checked.json[QStringLiteral("copier_header")] = image.headered;
    checked.json[QStringLiteral("status")] = verdict_name(checked.verdict);
    checked.json[QStringLiteral("renamed_from")] = checked.renamed ? QJsonValue(path) : QJsonValue();
    return checked;
}

// The lines of a file checked among many, the few that say what it is, on one line.
QString one_line_of(const QString &path, const QStringList &lines)
{
    static const char *const telling[] = {"Verified: ", "CRC matches ", "CRC differs from the known dump", "Not in the loaded",
                                          "Checksum: ", "Overdump: ", "The DAT's name", "Renamed ", "The dump could not",
                                          "The file starts with a copier", "The DAT files took too long",
                                          " is there already", " is a zip", " is the dump itself"};
    QStringList said;
    int verified = 0, first_verified = -1;
    for (const QString &line : lines) {
        if (!std::any_of(std::begin(telling), std::end(telling),
                         [&](const char *t) { return line.contains(QLatin1String(t)); }))
            continue;
        // The first Verified line names it; the others are counted.
        if (line.startsWith(QLatin1String("Verified: ")) && verified++ > 0)
            continue;
        if (line.startsWith(QLatin1String("Verified: ")))
            first_verified = said.size();
        said << line;
    }
    if (verified > 1)
        said.insert(first_verified + 1, QStringLiteral("... and %1 more.").arg(verified - 1));
    return shown_name(path) + QStringLiteral(": ") + said.join(QLatin1Char(' '));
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

    // One file is said as a dump is, line by line; files and folders one line each.
    const bool one = arguments.files.size() == 1 && !QFileInfo(arguments.files.first()).isDir();
    const QStringList files = files_to_check(arguments.files);
    // Read while the first file is, and once for all.
    DatLoading dats(QStringList{dat_folder()} + arguments.dat_folders);
    DatLoading *compared = &dats;
    if (!one) {
        const std::shared_ptr<const DatFiles> loaded = dats.wait(std::chrono::seconds(10), &cancel);
        if (!loaded && !cancel) {
            print_line(QStringLiteral("The DAT files took too long to read: the files are not compared with them."));
            compared = nullptr;
        }
        for (const QString &problem : loaded ? problem_lines(*loaded) : QStringList())
            print_line(problem);
    }

    QJsonArray results;
    int counts[5] = {};
    int bad_checksums = 0, renamed = 0;
    QJsonObject single;
    // A file renamed to a name further down the list is not checked again.
    QStringList renamed_to;
    for (const QString &path : files) {
        if (cancel)
            break;
        if (renamed_to.contains(QFileInfo(path).absoluteFilePath()))
            continue;
        QStringList lines;
        const Say say = one ? Say(print_line) : Say([&](const QString &line) { lines << line; });
        QString why;
        const Checked c = check_file(arguments, path, board, compared, cancel, say, &why);
        if (c.verdict == Checked::unreadable && why.isEmpty())
            break; // cancelled
        if (one && c.verdict == Checked::unreadable)
            complain(why);
        else if (!one)
            print_line(c.verdict == Checked::unreadable ? why : one_line_of(path, lines));
        ++counts[c.verdict];
        bad_checksums += c.bad_checksum;
        renamed += c.renamed;
        if (c.renamed)
            renamed_to << QFileInfo(c.json[QStringLiteral("file")].toString()).absoluteFilePath();
        results.append(c.json);
        single = c.json;
    }
    const int checked = results.size();
    const auto count = [](int n, const char *one_word, const char *words) {
        return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one_word : words));
    };
    if (!one)
        print_line(QStringLiteral("%1: %2 verified, %3, %4 known by their CRC alone, %5 unknown; %6 with a bad checksum; "
                                  "%7 unreadable%8.")
                       .arg(count(checked, "file", "files"))
                       .arg(counts[Checked::verified])
                       .arg(count(counts[Checked::near_miss], "near miss", "near misses"))
                       .arg(counts[Checked::crc_only])
                       .arg(counts[Checked::unknown])
                       .arg(bad_checksums)
                       .arg(counts[Checked::unreadable])
                       .arg(arguments.rename ? QStringLiteral("; %1 renamed").arg(renamed) : QString()));

    // One file keeps the fields it always had, beside those of many.
    QJsonObject result = one ? single : QJsonObject();
    result.remove(QStringLiteral("status"));
    result[QStringLiteral("files")] = results;
    result[QStringLiteral("summary")] = QJsonObject{
        {QStringLiteral("files"), checked},
        {QStringLiteral("verified"), counts[Checked::verified]},
        {QStringLiteral("near_misses"), counts[Checked::near_miss]},
        {QStringLiteral("crc_only"), counts[Checked::crc_only]},
        {QStringLiteral("unknown"), counts[Checked::unknown]},
        {QStringLiteral("bad_checksums"), bad_checksums},
        {QStringLiteral("unreadable"), counts[Checked::unreadable]},
        {QStringLiteral("renamed"), renamed},
    };
    if (cancel) {
        print_line(QStringLiteral("Canceled by user."));
        return finish(arguments, exit_signalled + caught_signal(), result);
    }
    return finish(arguments, counts[Checked::unreadable] ? exit_failed : bad_checksums ? exit_disputed : exit_ok, result);
}
