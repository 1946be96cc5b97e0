#include "jobs/dat_files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <algorithm>
#include <map>
#include <mutex>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("FamicomThread", text);
}

// Reads one logiqx file into dats; false, with the reason, when it cannot.
bool read_dat(const QString &path, DatFiles &dats, QString *reason)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return false;
    }
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("datafile")) {
        *reason = xml.hasError() ? xml.errorString() : tr("not a DAT file of known dumps");
        return false;
    }
    const int index = dats.names.size();
    QString name = QFileInfo(path).completeBaseName(), game;
    std::vector<DatEntry> entries;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QStringRef element = xml.name();
        if (element == QLatin1String("name") && game.isEmpty() && entries.empty()) {
            name = xml.readElementText(); // the header's name
        } else if (element == QLatin1String("game") || element == QLatin1String("machine")) {
            game = xml.attributes().value(QLatin1String("name")).toString();
        } else if (element == QLatin1String("rom")) {
            const QXmlStreamAttributes a = xml.attributes();
            bool size_ok = false, crc_ok = false;
            DatEntry e;
            e.game = game;
            e.size = a.value(QLatin1String("size")).toUInt(&size_ok);
            e.crc = a.value(QLatin1String("crc")).toUInt(&crc_ok, 16);
            e.sha1 = QByteArray::fromHex(a.value(QLatin1String("sha1")).toLatin1());
            e.dat = index;
            if (size_ok && crc_ok)
                entries.push_back(e);
        }
    }
    if (xml.hasError()) {
        *reason = tr("%1 at line %2").arg(xml.errorString()).arg(xml.lineNumber());
        return false;
    }
    dats.names << name;
    dats.entries.insert(dats.entries.end(), entries.begin(), entries.end());
    return true;
}

// Sorted so that matching_entries can look a CRC up.
void sort_by_crc(std::vector<DatEntry> &entries)
{
    std::sort(entries.begin(), entries.end(), [](const DatEntry &a, const DatEntry &b) { return a.crc < b.crc; });
}

// What the folder holds now: its DAT files, their sizes and times.
QString signature(const QFileInfoList &files)
{
    QString s;
    for (const QFileInfo &f : files)
        s += f.fileName() + QLatin1Char('/') + QString::number(f.size()) + QLatin1Char('/') +
             QString::number(f.lastModified().toMSecsSinceEpoch()) + QLatin1Char('\n');
    return s;
}

} // namespace

QString dat_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/dat");
}

namespace {

std::shared_ptr<const DatFiles> load_folder(const QString &folder)
{
    static std::mutex mutex;
    static std::map<QString, std::pair<QString, std::shared_ptr<const DatFiles>>> cache;

    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.dat"), QStringLiteral("*.xml")},
                                                           QDir::Files | QDir::Readable, QDir::Name);
    const QString now = signature(files);
    std::lock_guard<std::mutex> lock(mutex);
    auto &kept = cache[folder];
    if (kept.second && kept.first == now)
        return kept.second;

    auto dats = std::make_shared<DatFiles>();
    for (const QFileInfo &f : files) {
        QString reason;
        if (!read_dat(f.filePath(), *dats, &reason))
            dats->problems << tr("DAT file %1 cannot be read: %2").arg(f.fileName(), reason);
    }
    sort_by_crc(dats->entries);
    kept = {now, dats};
    return dats;
}

} // namespace

std::shared_ptr<const DatFiles> load_dat_files(QStringList folders)
{
    folders.removeDuplicates();
    if (folders.size() == 1)
        return load_folder(folders.first());
    auto all = std::make_shared<DatFiles>();
    for (const QString &folder : folders) {
        const std::shared_ptr<const DatFiles> one = load_folder(folder);
        for (DatEntry e : one->entries) {
            e.dat += all->names.size();
            all->entries.push_back(e);
        }
        all->names += one->names;
        all->problems += one->problems;
    }
    sort_by_crc(all->entries);
    return all;
}
