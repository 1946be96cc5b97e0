// Results as data: with --json every command ends with one JSON object on
// standard output, its "format" the version of the fields docs/sfc-cli.md promises.
#include "cli/cli.h"
#include "cli/signals.h"

#include "jobs/job_outcome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

// The flag, not the value, decides on null, because 0 is a CRC or checksum like any other. The
// digits are lowercase and padded with zeros to the given width: 0x1A2B at 8 digits gives
// "0x00001a2b".
QJsonValue hex_or_null(bool known, uint32_t value, int digits)
{
    return known ? QJsonValue(QStringLiteral("0x%1").arg(value, digits, 16, QLatin1Char('0'))) : QJsonValue();
}

// Digests are told apart by emptiness, so no flag is needed; unlike the numbers above, their hex
// carries no 0x.
QJsonValue hex_or_null(const QByteArray &digest)
{
    return digest.isEmpty() ? QJsonValue() : QJsonValue(QString::fromLatin1(digest.toHex()));
}

// Why a DAT entry with the dump's CRC is no match; "" for a match.
QString reason(DatWord::Kind kind)
{
    switch (kind) {
    case DatWord::match:
        return {};
    case DatWord::size_differs:
        return QStringLiteral("size_differs");
    case DatWord::sha1_differs:
        return QStringLiteral("sha1_differs");
    case DatWord::crc_only:
        return QStringLiteral("crc_only");
    }
    // Reached only by a value outside the cases above; with no default there, a compiler can warn
    // when a new kind is left out.
    return {};
}

// What the DAT entries with the dump's CRC say: the matches, and the near misses with why.
void dat_words_json(const DumpFindings &findings, QJsonArray &matches, QJsonArray &near)
{
    for (const DatWord &w : findings.dat_words) {
        // A size of 0 becomes null here, so a reader never takes it for a real length.
        QJsonObject word{{QStringLiteral("game"), w.game},
                         {QStringLiteral("dat"), w.dat},
                         {QStringLiteral("dat_name"), w.dat_name},
                         {QStringLiteral("size"), w.size ? QJsonValue(qint64(w.size)) : QJsonValue()}};
        if (w.kind == DatWord::match) {
            matches.append(word);
        } else {
            word[QStringLiteral("reason")] = reason(w.kind);
            near.append(word);
        }
    }
}

} // namespace

namespace {

// The result with the fields every object has, as its text.
QByteArray object_text(const Arguments &arguments, int status, QJsonObject result)
{
    // A status missing from this table keeps the word "cancelled", which is how 130 (128 + signal
    // 2) gets it. Wrong usage is missing too, so run_cartridge_job returns that status without
    // coming here.
    static const struct {
        int status;
        const char *word;
    } words[] = {{exit_ok, "success"}, {exit_failed, "failure"}, {exit_no_device, "no_device"}, {exit_disputed, "flagged"}};
    QString word = QStringLiteral("cancelled");
    for (const auto &w : words)
        if (w.status == status)
            word = QLatin1String(w.word);
    // Set last, these replace any field of the same name in the command's own result.
    result[QStringLiteral("command")] = arguments.command;
    result[QStringLiteral("format")] = json_format;
    result[QStringLiteral("exit_status")] = status;
    result[QStringLiteral("result")] = word;
    return QJsonDocument(result).toJson(QJsonDocument::Indented);
}

} // namespace

// Hands the status back unchanged, so a command can end with `return finish(...)` whether or not
// --json was given.
int finish(const Arguments &arguments, int status, QJsonObject result)
{
    // A signal now would print a second object over this one.
    hold_signals();
    if (!arguments.json)
        return status;
    std::fputs(object_text(arguments, status, result).constData(), stdout);
    // Pushes the object out of the buffer while signals are still held.
    std::fflush(stdout);
    return status;
}

// The text for a command that a signal ends midway: the shared fields alone, since no result
// exists yet. Without --json it is empty.
std::string cut_off_object(const Arguments &arguments, int signal)
{
    return arguments.json ? object_text(arguments, exit_signalled + signal, {}).toStdString() : std::string();
}

// A saved size of 0 means no file was written, and size, CRC, overdump and verified are then null
// rather than 0 or false. The SHA-1, MD5 and checksum fields go by their own data, and the lists
// are present even when empty.
QJsonObject dump_json(const DumpFindings &findings, const QString &file)
{
    const bool saved = findings.saved_size > 0;
    QJsonArray known, matches, near;
    for (const QString &what : findings.known_as)
        known.append(what);
    dat_words_json(findings, matches, near);
    return {
        {QStringLiteral("file"), file},
        {QStringLiteral("size"), saved ? QJsonValue(qint64(findings.saved_size)) : QJsonValue()},
        {QStringLiteral("crc32"), hex_or_null(saved, findings.digests.crc, 8)},
        {QStringLiteral("sha1"), hex_or_null(findings.digests.sha1)},
        {QStringLiteral("md5"), hex_or_null(findings.digests.md5)},
        {QStringLiteral("checksum"),
         findings.has_header ? QJsonValue(QJsonObject{{QStringLiteral("ok"), findings.checksum_ok},
                                                      {QStringLiteral("computed"), hex_or_null(true, findings.computed, 4)},
                                                      {QStringLiteral("header"),
                                                       hex_or_null(true, findings.header_checksum, 4)}})
                             : QJsonValue()},
        {QStringLiteral("overdump_trimmed"), saved ? QJsonValue(findings.trimmed) : QJsonValue()},
        {QStringLiteral("verified"), saved ? QJsonValue(findings.verified) : QJsonValue()},
        {QStringLiteral("known_as"), known},
        {QStringLiteral("dat_file"), findings.dat_file.isEmpty() ? QJsonValue() : QJsonValue(findings.dat_file)},
        {QStringLiteral("dat_file_from"),
         findings.dat_file_from.isEmpty() ? QJsonValue() : QJsonValue(findings.dat_file_from)},
        {QStringLiteral("dat_matches"), matches},
        {QStringLiteral("near_misses"), near},
        {QStringLiteral("known_dump_differs"), findings.known_dump_differs},
    };
}

// run_job also calls this with a default JobOutcome before the job runs, so that a refusal still
// has an object naming its file. The fields must therefore make sense for an outcome nothing has
// filled in.
QJsonObject job_json(const JobOrder &order, const JobOutcome &outcome)
{
    const QString &file = order.file_name;
    const SaveSafety &save = outcome.save;
    switch (order.kind) {
    case JobKind::RomDump: {
        QJsonObject dump = dump_json(outcome.dump, file);
        // Taken from the order: the number of reads asked for, not a count of those completed.
        dump[QStringLiteral("passes")] = order.passes;
        return dump;
    }
    case JobKind::SaveRead:
        // The byte count doubles as the flag: at 0, size, CRC and blank are all null, so "blank":
        // false is said only of a save that was read.
        return {{QStringLiteral("file"), file},
                {QStringLiteral("size"), save.saved ? QJsonValue(save.saved) : QJsonValue()},
                {QStringLiteral("crc32"), hex_or_null(save.saved, save.saved_crc, 8)},
                {QStringLiteral("blank"), save.saved ? QJsonValue(save.blank) : QJsonValue()}};
    case JobKind::SaveWrite:
        // Size and CRC describe the save loaded from the file. "verified" has three states: null
        // when no read-back was done, otherwise true or false by what it found.
        return {{QStringLiteral("file"), file},
                {QStringLiteral("size"), save.loaded ? QJsonValue(save.loaded) : QJsonValue()},
                {QStringLiteral("crc32"), hex_or_null(save.loaded, save.crc, 8)},
                {QStringLiteral("backup"), save.backup.isEmpty() ? QJsonValue() : QJsonValue(save.backup)},
                {QStringLiteral("verified"), save.read_back_done ? QJsonValue(save.reads_back) : QJsonValue()}};
    // Has no fields of its own and leaves the switch for the object below, which holds just the
    // file.
    case JobKind::FlashWrite:
        break;
    }
    return {{QStringLiteral("file"), file}};
}
