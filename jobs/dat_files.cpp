#include "jobs/dat_files.h"
#include "jobs/dat_formats.h"
#include "jobs/data_folder.h"

#include "common/never_freed.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <map>
#include <tuple>
#include <mutex>

#ifdef Q_OS_UNIX
#include <dirent.h>
#endif

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("FamicomThread", text);
}

// Sorted so that matching_entries can look a CRC up; entries of one CRC keep
// the order they were read in, so that what they say comes the same every time.
void sort_by_crc(std::vector<DatEntry> &entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const DatEntry &a, const DatEntry &b) { return a.crc < b.crc; });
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
    return data_folder() + QStringLiteral("/dat");
}

namespace {

// Whether a name is a DAT file's, by its end: .dat, .xml or .zip, in any case.
bool listed_name(const QString &name)
{
    return is_dat_name(name) || name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

// The names of DAT files in the folder that are not UTF-8 text, as shown
// (each byte that is not as U+FFFD): such a name cannot be held as text
// without becoming another, so the file cannot be opened by it.
QStringList names_not_text(const QString &folder)
{
    QStringList names;
#ifdef Q_OS_UNIX
    if (DIR *dir = opendir(QFile::encodeName(folder).constData())) {
        while (const dirent *entry = readdir(dir)) {
            const QByteArray raw(entry->d_name);
            const QString name = QString::fromUtf8(raw);
            if (name.toUtf8() != raw && listed_name(name))
                names << name;
        }
        closedir(dir);
    }
    names.sort();
#else
    (void)folder;
#endif
    return names;
}

// A folder's DAT files, or a single file's DATs; nullptr when the reader was
// told to stop before they were read.
std::shared_ptr<const DatFiles> load_folder(const QString &folder, const std::atomic<bool> *stop)
{
    // Never destroyed: a job's reader may still be at work on its own thread
    // when the window closes in the middle of the job.
    static std::mutex &mutex = *never_freed(new std::mutex);
    static auto &cache = *never_freed(new std::map<QString, std::pair<QString, std::shared_ptr<const DatFiles>>>);

    // A file is read as a folder that holds it alone, kept while its size and
    // time stay the same. Unreadable files and links to other things than
    // files are listed too, so that each is named in a line of its own.
    const QFileInfo place(folder);
    const bool single = place.exists() && !place.isDir();
    const QFileInfoList files =
        single ? QFileInfoList{place}
               : QDir(folder).entryInfoList({QStringLiteral("*.dat"), QStringLiteral("*.xml"), QStringLiteral("*.zip")},
                                            QDir::Files | QDir::System, QDir::Name);
    const QStringList not_text = single ? QStringList() : names_not_text(folder);
    const bool unreadable = !single && place.exists() && !place.isReadable();
    const QString now = signature(files) + not_text.join(QLatin1Char('\n')) +
                        (unreadable ? QStringLiteral("unreadable") : QString());
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto kept = cache.find(folder);
        if (kept != cache.end() && kept->second.first == now)
            return kept->second.second;
    }

    // Read unlocked: a reader at work on a large folder holds up no other.
    auto dats = std::make_shared<DatFiles>();
    if (unreadable)
        dats->problems << tr("DAT folder %1 cannot be read.").arg(folder);
    for (const QString &name : not_text)
        dats->problems << tr("DAT file %1 cannot be read: its name is not UTF-8 text; rename it.").arg(one_line(name));
    for (const QFileInfo &f : files) {
        if (stopped(stop))
            return nullptr;
        read_dat_file(f.filePath(), single ? folder : f.fileName(), *dats, stop);
    }
    if (stopped(stop))
        return nullptr;
    sort_by_crc(dats->entries);
    std::lock_guard<std::mutex> lock(mutex);
    cache[folder] = {now, dats};
    return dats;
}

} // namespace

std::shared_ptr<const DatFiles> load_dat_files(QStringList folders, const std::atomic<bool> *stop)
{
    folders.removeDuplicates();
    if (folders.size() == 1)
        return load_folder(folders.first(), stop);
    auto all = std::make_shared<DatFiles>();
    for (const QString &folder : folders) {
        const std::shared_ptr<const DatFiles> one = load_folder(folder, stop);
        if (!one)
            return nullptr;
        for (DatEntry e : one->entries) {
            e.dat += all->names.size();
            all->entries.push_back(e);
        }
        all->names += one->names;
        all->files += one->files;
        all->problems += one->problems;
    }
    sort_by_crc(all->entries);
    return all;
}

DatLoading::DatLoading(QStringList folders, std::function<void(std::shared_ptr<const DatFiles>)> done)
    : reader_([this, folders, done] {
          const std::shared_ptr<const DatFiles> files = load_dat_files(folders, &stop_);
          {
              std::lock_guard<std::mutex> lock(mutex_);
              files_ = files;
              finished_ = true;
          }
          ready_.notify_all();
          if (files && done)
              done(files);
      })
{
}

DatLoading::~DatLoading()
{
    stop_ = true;
    reader_.join();
}

std::shared_ptr<const DatFiles> DatLoading::wait(std::chrono::milliseconds limit, const std::atomic<bool> *cancel)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!deadline_)
        deadline_ = std::chrono::steady_clock::now() + limit;
    const auto end = *deadline_;
    // A signal handler sets the cancel request and cannot wake this: it is
    // looked at often, and first, so that a cancelled wait gives nothing
    // whether or not the files happen to be read already.
    for (;;) {
        if (cancel && *cancel)
            return nullptr;
        if (finished_)
            return files_;
        if (std::chrono::steady_clock::now() >= end)
            return nullptr;
        ready_.wait_for(lock, std::chrono::milliseconds(50));
    }
}

QString dat_label(const DatFiles &dats, int dat)
{
    const QString &name = dats.names[dat], &file = dats.files[dat];
    return name == one_line(QFileInfo(file).completeBaseName()) ? file : tr("%1, %2").arg(name, file);
}

QStringList problem_lines(const DatFiles &dats)
{
    constexpr int most_lines = 10;
    QStringList lines = dats.problems.mid(0, most_lines);
    if (dats.problems.size() > most_lines)
        lines << tr("... and %1 more.").arg(dats.problems.size() - most_lines);
    return lines;
}

namespace {

bool no_intro_style(const QString &game)
{
    return !game.contains(QLatin1String(")("));
}

// How well a DAT answers to the preferred name: 0 its very file (as the
// window remembers a choice), 1 a file that holds the name or a header of
// that name (as --prefer-dat takes it), 2 not at all.
int preference(const DatFiles &dats, int dat, const QString &preferred)
{
    if (preferred.isEmpty())
        return 2;
    if (dats.files[dat].compare(preferred, Qt::CaseInsensitive) == 0)
        return 0;
    return dats.files[dat].contains(preferred, Qt::CaseInsensitive) || dats.names[dat] == preferred ? 1 : 2;
}

} // namespace

void naming_order(const DatFiles &dats, std::vector<const DatEntry *> &entries, const QString &preferred)
{
    const auto rank = [&](const DatEntry *e) {
        return std::make_tuple(preference(dats, e->dat, preferred), !no_intro_style(e->game));
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const DatEntry *a, const DatEntry *b) {
        if (rank(a) != rank(b))
            return rank(a) < rank(b);
        const int by_file = dats.files[a->dat].compare(dats.files[b->dat], Qt::CaseInsensitive);
        if (by_file != 0)
            return by_file < 0;
        return a->dat != b->dat ? a->dat < b->dat : a < b;
    });
}

const DatEntry *naming_entry(const DatFiles &dats, std::vector<const DatEntry *> entries, const QString &preferred)
{
    naming_order(dats, entries, preferred);
    const auto named = std::find_if(entries.begin(), entries.end(), [](const DatEntry *e) { return !e->file.isEmpty(); });
    return named == entries.end() ? nullptr : *named;
}

namespace {

const QString preferred_key = QStringLiteral("dat/preferred");
// Set once, before any job starts.
QString preferred_this_run;
bool preferred_given = false;

} // namespace

QString preferred_dat()
{
    return preferred_given ? preferred_this_run : QSettings().value(preferred_key).toString();
}

void prefer_dat_for_this_run(const QString &name)
{
    preferred_this_run = name;
    preferred_given = true;
}

void remember_preferred_dat(const QString &name)
{
    QSettings().setValue(preferred_key, name);
}
