#include "jobs/dump_findings.h"

#include "cartridge/header_reader.h"
#include "common/boards.h"
#include "common/size_text.h"
#include "jobs/dat_prefix.h"
#include "jobs/image_check.h"

#include <QCoreApplication>
#include <QSet>

#include <chrono>
#include <memory>

namespace {

// The lookup context is FamicomThread, so translations of these lines must be filed under that
// name, not under this struct's.
QString tr(const char *text)
{
    return QCoreApplication::translate("FamicomThread", text);
}

} // namespace

// The DATs, read while the cartridge was: a folder that still holds the
// reader back is not waited for long, nor once the user cancels. That is said
// once, and only where it is news: a job cancelled before its file is saved
// says only that it was cancelled.
std::shared_ptr<const DatFiles> DumpFindings::dat_files(DatLoading &loading, const std::atomic<bool> &cancel,
                                                        const Say &say)
{
    // Once missed, missed for the whole job: the lines already said so.
    if (dats_missed)
        return nullptr;
    const std::shared_ptr<const DatFiles> files = loading.wait(std::chrono::seconds(10), &cancel);
    if (!files && (saved_size > 0 || !cancel))
        say(cancel ? tr("Canceled by user: the dump is not compared with the DAT files.")
                   : tr("The DAT files took too long to read: the dump is not compared with them."));
    dats_missed = !files;
    return files;
}

size_t DumpFindings::check(const uint8_t *image, size_t size, const BoardInfo &board, DatLoading *dats,
                           const std::atomic<bool> &cancel, const Say &say)
{
    ImageCheck c = check_image(image, size, board);
    if (!c.trimmed && !c.checksum_ok() && dats) {
        const std::shared_ptr<const DatFiles> files = dat_files(*dats, cancel, say);
        if (const DatEntry *entry = files ? longest_listed_prefix(*files, image, size) : nullptr) {
            say((checks_only ? tr("The DAT lists the first %1 bytes of this read as %2 (%3): a dump would be saved "
                                  "at %4.")
                             : tr("The DAT lists the first %1 bytes of this read as %2 (%3): saved at %4."))
                    .arg(entry->size)
                    .arg(entry->game, dat_label(*files, entry->dat))
                    .arg(QString::fromStdString(rom_size_words(entry->size))));
            c = check_image(image, entry->size, board, false);
            prefix_from_dat = true;
        }
    }
    has_header = c.has_header;
    computed = c.computed;
    header_checksum = c.checksum;
    trimmed = c.trimmed || prefix_from_dat;
    if (c.trimmed)
        say((checks_only ? tr("Overdump: the image repeats past %1, where its checksum matches the header: a dump "
                              "would be saved at %1 (%2 bytes).")
                         : tr("Overdump: the image repeats past %1, where its checksum matches the header: saved at %1 "
                              "(%2 bytes)."))
                .arg(QString::fromStdString(rom_size_words(uint32_t(c.size))))
                .arg(c.size));
    no_checksum = c.no_checksum;
    if (c.no_checksum)
        say(tr("Checksum: %1").arg(tr(board.no_checksum)));
    else if (!c.has_header)
        say(tr("Checksum: the image ends before the header at 0x%1.").arg(board.header_offset, 0, 16));
    else if (c.checksum_ok())
        say(tr("Checksum: OK (0x%1)").arg(c.computed, 4, 16, QLatin1Char('0')));
    else
        say(tr("Checksum: MISMATCH (computed 0x%1, header 0x%2, complement 0x%3)")
                .arg(c.computed, 4, 16, QLatin1Char('0'))
                .arg(c.checksum, 4, 16, QLatin1Char('0'))
                .arg(c.complement, 4, 16, QLatin1Char('0')));
    checksum_ok = c.checksum_ok();
    return c.size;
}

void DumpFindings::saved(size_t size, const FileDigests &file, const Say &say)
{
    saved_size = uint32_t(size);
    digests = file;
    say(file_crc_line(digests.crc));
}

void DumpFindings::compare(const CartInfo &cartridge, DatLoading *loading, const std::atomic<bool> &cancel,
                           const Say &say)
{
    if (cartridge.headerCrc != 0) { // identified by a row of the title table
        if (digests.crc == cartridge.romCrc) {
            say(tr("Verified: %1 (title table)").arg(cartridge.title));
            known_as << tr("%1 (title table)").arg(cartridge.title);
            verified = true;
        } else {
            say(tr("CRC differs from the known dump of %1 (0x%2).")
                    .arg(cartridge.title)
                    .arg(cartridge.romCrc, 8, 16, QLatin1Char('0')));
            known_dump_differs = true;
        }
    }
    if (!loading)
        return;
    const std::shared_ptr<const DatFiles> files = dat_files(*loading, cancel, say);
    if (!files)
        return;
    const DatFiles &dats = *files;
    for (const QString &problem : problem_lines(dats))
        say(problem);
    if (dats.names.isEmpty())
        return;
    const auto digest = [this] { return digests.sha1; };
    // A game a DAT lists many times is named once, and a dump many DATs know
    // is named by the first few of them: the rest are counted.
    constexpr int most_lines = 10;
    QSet<QString> said;
    int left_out = 0;
    const auto say_once = [&](const QString &line) {
        if (said.contains(line))
            return;
        said << line;
        if (said.size() <= most_lines)
            say(line);
        else
            ++left_out;
    };
    const auto say_left_out = [&] {
        if (left_out > 0)
            say(tr("... and %1 more.").arg(left_out));
    };
    const auto word = [&](DatWord::Kind kind, const DatEntry *entry) {
        dat_words.push_back({kind, entry->game, dats.files[entry->dat], dats.names[entry->dat],
                             entry->has_size ? entry->size : 0});
        return tr("%1 (%2)").arg(entry->game, dat_label(dats, entry->dat));
    };
    // In the order that picks the name, so that the lines and the name agree, every time.
    const QString preferred = preferred_dat();
    std::vector<const DatEntry *> found = matching_entries(dats, digests.crc, saved_size, digest);
    naming_order(dats, found, preferred);
    QSet<QString> known(known_as.begin(), known_as.end());
    for (const DatEntry *entry : found) {
        const QString as = word(DatWord::match, entry);
        say_once(tr("Verified: %1").arg(as));
        if (!known.contains(as)) {
            known << as;
            known_as << as;
        }
    }
    say_left_out();
    if (const DatEntry *named = naming_entry(dats, found, preferred)) {
        dat_file = named->file;
        dat_file_from = dats.files[named->dat];
        say(tr("The DAT's name for this file: %1").arg(dat_file));
    }
    const bool in_a_dat = !found.empty();
    verified = verified || in_a_dat;
    // The same CRC with another size or SHA-1: said, as it is likely a bad
    // read of this very game, or another revision of it. An entry that gives
    // the CRC alone is said too, but never proves the dump.
    left_out = 0;
    std::vector<SameCrc> near = near_misses(dats, digests.crc, saved_size, digest);
    std::stable_sort(near.begin(), near.end(), [&](const SameCrc &a, const SameCrc &b) {
        return dats.files[a.entry->dat].compare(dats.files[b.entry->dat], Qt::CaseInsensitive) < 0;
    });
    for (const SameCrc &miss : near) {
        if (miss.crc_only) {
            const QString game = word(DatWord::crc_only, miss.entry);
            if (!in_a_dat)
                say_once(tr("CRC matches %1, which lists no size or SHA-1.").arg(game));
        } else if (miss.size_differs) {
            const QString game = word(DatWord::size_differs, miss.entry);
            if (!in_a_dat)
                say_once(tr("CRC matches %1, but the DAT lists %2 bytes and the dump has %3: an overdump, or "
                            "another revision.")
                             .arg(game)
                             .arg(miss.entry->size)
                             .arg(saved_size));
        } else {
            const QString game = word(DatWord::sha1_differs, miss.entry);
            if (!in_a_dat)
                say_once(tr("CRC matches %1, but the SHA-1 differs: a bad read, or another revision.").arg(game));
        }
    }
    say_left_out();
    if (!in_a_dat && near.empty())
        say(tr("Not in the loaded DAT files."));
}
