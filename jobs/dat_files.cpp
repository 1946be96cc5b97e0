#include "jobs/dat_files.h"
#include "jobs/user_files.h"

#include "common/never_freed.h"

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
#include <thread>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("FamicomThread", text);
}

// Text from a DAT file is printed on one line of the console.
QString one_line(QString text)
{
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return text;
}

// Reads one logiqx file into dats; false, with the reason, when it cannot.
bool read_dat(const QString &path, DatFiles &dats, QString *reason)
{
    QFile file(path);
    if (!open_regular_file(file, reason))
        return false;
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
            game = one_line(xml.attributes().value(QLatin1String("name")).toString());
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
    dats.names << one_line(name);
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
    // Never destroyed: a reader may still be at work on its own thread when the program ends.
    static std::mutex &mutex = *never_freed(new std::mutex);
    static auto &cache = *never_freed(new std::map<QString, std::pair<QString, std::shared_ptr<const DatFiles>>>);

    // Unreadable files and links to other things than files are listed too,
    // so that each is named in a line of its own.
    const QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.dat"), QStringLiteral("*.xml")},
                                                  QDir::Files | QDir::System, QDir::Name);
    const QFileInfo place(folder);
    const bool unreadable = place.exists() && (!place.isDir() || !place.isReadable());
    const QString now = signature(files) + (unreadable ? QStringLiteral("unreadable") : QString());
    std::lock_guard<std::mutex> lock(mutex);
    auto &kept = cache[folder];
    if (kept.second && kept.first == now)
        return kept.second;

    auto dats = std::make_shared<DatFiles>();
    if (unreadable)
        dats->problems << tr("DAT folder %1 cannot be read.").arg(folder);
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

std::future<std::shared_ptr<const DatFiles>> load_dat_files_in_background(QStringList folders)
{
    // Not std::async: its future waits for the thread when dropped.
    std::promise<std::shared_ptr<const DatFiles>> promise;
    std::future<std::shared_ptr<const DatFiles>> future = promise.get_future();
    std::thread([folders, promise = std::move(promise)]() mutable { promise.set_value(load_dat_files(folders)); })
        .detach();
    return future;
}
