// Results as data: with --json every command ends with one JSON object on
// standard output, its "format" the version of the fields README.md promises.
#include "cli/cli.h"

#include "jobs/dump_findings.h"
#include "jobs/famicom_thread.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

QJsonValue hex_or_null(bool known, uint32_t value, int digits)
{
    return known ? QJsonValue(QStringLiteral("0x%1").arg(value, digits, 16, QLatin1Char('0'))) : QJsonValue();
}

QJsonValue hex_or_null(const QByteArray &digest)
{
    return digest.isEmpty() ? QJsonValue() : QJsonValue(QString::fromLatin1(digest.toHex()));
}

} // namespace

int finish(const Arguments &arguments, int status, QJsonObject result)
{
    if (!arguments.json)
        return status;
    static const struct {
        int status;
        const char *word;
    } words[] = {{exit_ok, "success"}, {exit_failed, "failure"}, {exit_no_device, "no_device"}, {exit_disputed, "flagged"}};
    QString word = QStringLiteral("cancelled");
    for (const auto &w : words)
        if (w.status == status)
            word = QLatin1String(w.word);
    result[QStringLiteral("command")] = arguments.command;
    result[QStringLiteral("format")] = json_format;
    result[QStringLiteral("exit_status")] = status;
    result[QStringLiteral("result")] = word;
    std::fputs(QJsonDocument(result).toJson(QJsonDocument::Indented).constData(), stdout);
    std::fflush(stdout);
    return status;
}

QJsonObject dump_json(const DumpFindings &findings, const QString &file)
{
    const bool saved = findings.saved_size > 0;
    QJsonArray known;
    for (const QString &what : findings.known_as)
        known.append(what);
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
        {QStringLiteral("known_dump_differs"), findings.known_dump_differs},
    };
}

QJsonObject save_json(int kind, const DumpFindings &findings, const SaveSafety &save, const QString &file)
{
    if (kind == FamicomThread::SaveRead) {
        const bool saved = findings.saved_size > 0;
        return {{QStringLiteral("file"), file},
                {QStringLiteral("size"), saved ? QJsonValue(qint64(findings.saved_size)) : QJsonValue()},
                {QStringLiteral("crc32"), hex_or_null(saved, findings.digests.crc, 8)},
                {QStringLiteral("blank"), saved ? QJsonValue(save.blank) : QJsonValue()}};
    }
    return {{QStringLiteral("file"), file},
            {QStringLiteral("size"), save.loaded ? QJsonValue(save.loaded) : QJsonValue()},
            {QStringLiteral("crc32"), hex_or_null(save.loaded, save.crc, 8)},
            {QStringLiteral("backup"), save.backup.isEmpty() ? QJsonValue() : QJsonValue(save.backup)},
            {QStringLiteral("verified"), save.read_back_done ? QJsonValue(save.reads_back) : QJsonValue()}};
}
