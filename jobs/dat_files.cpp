#include "jobs/dat_files.h"
#include "jobs/data_folder.h"
#include "jobs/user_files.h"

#include "common/never_freed.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <zip.h>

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

// Larger files are no DATs of cartridges; they are refused rather than held in memory.
constexpr qint64 largest_read = qint64(1) << 30;

// One DAT as read, before it joins the others.
struct OneDat {
    QString name;
    std::vector<DatEntry> entries;
};

// Reads a logiqx file; false, with the reason, when it cannot.
bool read_logiqx(QIODevice &device, OneDat &dat, QString *reason)
{
    QXmlStreamReader xml(&device);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("datafile")) {
        *reason = xml.hasError() ? xml.errorString() : tr("not a DAT file of known dumps");
        return false;
    }
    QString game;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QStringRef element = xml.name();
        if (element == QLatin1String("name") && game.isEmpty() && dat.entries.empty()) {
            dat.name = xml.readElementText(); // the header's name
        } else if (element == QLatin1String("game") || element == QLatin1String("machine")) {
            game = one_line(xml.attributes().value(QLatin1String("name")).toString());
        } else if (element == QLatin1String("rom")) {
            const QXmlStreamAttributes a = xml.attributes();
            bool size_ok = false, crc_ok = false;
            DatEntry e;
            e.game = game;
            e.file = one_line(a.value(QLatin1String("name")).toString());
            e.size = a.value(QLatin1String("size")).toUInt(&size_ok);
            e.crc = a.value(QLatin1String("crc")).toUInt(&crc_ok, 16);
            e.sha1 = QByteArray::fromHex(a.value(QLatin1String("sha1")).toLatin1());
            if (size_ok && crc_ok)
                dat.entries.push_back(e);
        }
    }
    if (xml.hasError()) {
        *reason = tr("%1 at line %2").arg(xml.errorString()).arg(xml.lineNumber());
        return false;
    }
    return true;
}

// Whether the text begins, after blanks, with "clrmamepro (".
bool is_clrmamepro(QByteArray start)
{
    if (start.startsWith("\xEF\xBB\xBF")) // a byte order mark
        start.remove(0, 3);
    start = start.trimmed();
    return start.startsWith("clrmamepro") && start.mid(10).trimmed().startsWith('(');
}

// The words of the clrmamepro format: parentheses, and words between blanks,
// a text in quotes being one word whatever it holds.
class Tokens
{
public:
    enum Kind { end, open, close, word };

    explicit Tokens(const QString &text) : text(text) {}

    // The next token into kind, value and line; false, with the reason, at a quote never closed.
    bool next(QString *reason)
    {
        for (; at < text.size() && text[at].isSpace(); ++at)
            if (text[at] == QLatin1Char('\n'))
                ++line;
        value.clear();
        token_line = line;
        if (at == text.size()) {
            kind = end;
            return true;
        }
        const QChar c = text[at];
        if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
            kind = c == QLatin1Char('(') ? open : close;
            ++at;
            return true;
        }
        kind = word;
        if (c == QLatin1Char('"')) {
            const int quote = text.indexOf(QLatin1Char('"'), at + 1);
            if (quote < 0) {
                *reason = tr("the quote at line %1 is never closed").arg(line);
                return false;
            }
            value = text.mid(at + 1, quote - at - 1);
            line += value.count(QLatin1Char('\n'));
            at = quote + 1;
            return true;
        }
        const int start = at;
        while (at < text.size() && !text[at].isSpace() && text[at] != QLatin1Char('(') && text[at] != QLatin1Char(')'))
            ++at;
        value = text.mid(start, at - start);
        return true;
    }

    Kind kind = end;
    QString value;
    int token_line = 1;

private:
    const QString text;
    int at = 0;
    int line = 1;
};

bool is_hex(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
               return c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
           });
}

// Reads a clrmamepro file: blocks `key ( ... )` that hold fields `key value`
// and blocks of their own. The header block names the DAT; a game's rom
// blocks are its entries. Fields come in any order; what else there is, is
// passed over. False, with the reason, when the file is broken: then none of
// it is trusted.
bool read_clrmamepro(QIODevice &device, OneDat &dat, QString *reason)
{
    if (device.size() > largest_read) {
        *reason = tr("too large for a DAT file");
        return false;
    }
    Tokens tokens(QString::fromUtf8(device.readAll()));
    // The blocks around the token read, outermost first, and the lines they begin at.
    std::vector<std::pair<QString, int>> blocks;
    const auto in_header = [&] { return blocks.size() == 1 && blocks[0].first == QLatin1String("clrmamepro"); };
    const auto is_game = [](const QString &key) {
        return key == QLatin1String("game") || key == QLatin1String("resource") || key == QLatin1String("machine");
    };
    const auto in_game = [&] { return blocks.size() == 1 && is_game(blocks[0].first); };
    const auto in_rom = [&] {
        return blocks.size() == 2 && is_game(blocks[0].first) && blocks[1].first == QLatin1String("rom");
    };
    // The game being read: its name may come after its roms.
    QString game;
    std::vector<DatEntry> roms;
    DatEntry rom;
    bool has_size = false, has_crc = false;
    for (;;) {
        if (!tokens.next(reason))
            return false;
        if (tokens.kind == Tokens::end)
            break;
        if (tokens.kind == Tokens::close) {
            if (blocks.empty()) {
                *reason = tr("the \")\" at line %1 closes nothing").arg(tokens.token_line);
                return false;
            }
            if (in_rom() && has_size && has_crc) {
                roms.push_back(rom);
            } else if (in_game()) {
                for (DatEntry &e : roms) {
                    e.game = one_line(game);
                    dat.entries.push_back(e);
                }
            }
            blocks.pop_back();
            continue;
        }
        if (tokens.kind == Tokens::open) {
            *reason = tr("the \"(\" at line %1 follows no name").arg(tokens.token_line);
            return false;
        }
        const QString key = tokens.value;
        const int key_line = tokens.token_line;
        if (!tokens.next(reason))
            return false;
        if (tokens.kind == Tokens::open) {
            blocks.push_back({key, key_line});
            if (in_game()) {
                game.clear();
                roms.clear();
            } else if (in_rom()) {
                rom = DatEntry();
                has_size = has_crc = false;
            }
            continue;
        }
        if (tokens.kind != Tokens::word) {
            *reason = tr("\"%1\" at line %2 has no value").arg(key, QString::number(key_line));
            return false;
        }
        const QString &value = tokens.value;
        bool ok = true;
        if (key == QLatin1String("name") && in_header()) {
            dat.name = value;
        } else if (key == QLatin1String("name") && in_game()) {
            game = value;
        } else if (in_rom() && key == QLatin1String("name")) {
            rom.file = one_line(value);
        } else if (in_rom() && key == QLatin1String("size")) {
            // A rom past 4 GiB is no cartridge's: passed over, as the XML reader does.
            const qulonglong size = value.toULongLong(&ok);
            rom.size = quint32(size);
            has_size = ok && size <= 0xFFFFFFFFu;
        } else if (in_rom() && key == QLatin1String("crc")) {
            ok = value.size() <= 8 && is_hex(value);
            rom.crc = value.toUInt(nullptr, 16);
            has_crc = ok;
        } else if (in_rom() && key == QLatin1String("sha1")) {
            ok = value.size() == 40 && is_hex(value);
            rom.sha1 = QByteArray::fromHex(value.toLatin1());
        }
        // A value that is not a number is most often a name with blanks left unquoted before it.
        if (!ok) {
            *reason = tr("the %1 \"%2\" at line %3 is not a number")
                          .arg(key, value, QString::number(tokens.token_line));
            return false;
        }
    }
    if (!blocks.empty()) {
        *reason = tr("the block \"%1\" from line %2 is never closed")
                      .arg(blocks.back().first, QString::number(blocks.back().second));
        return false;
    }
    return true;
}

// Reads one DAT of either format into dats, named after its header or else
// `fallback`; false, with the reason, when it cannot.
bool read_dat(QIODevice &device, const QString &fallback, DatFiles &dats, QString *reason)
{
    OneDat dat{fallback, {}};
    const bool read = is_clrmamepro(device.peek(4096)) ? read_clrmamepro(device, dat, reason)
                                                       : read_logiqx(device, dat, reason);
    if (!read)
        return false;
    const int index = dats.names.size();
    for (DatEntry &e : dat.entries) {
        e.dat = index;
        dats.entries.push_back(std::move(e));
    }
    dats.names << one_line(dat.name);
    return true;
}

bool is_dat_name(const QString &name)
{
    return name.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive);
}

// One member of an open zip archive, whole; false, with the reason, when it cannot be read.
bool read_member(zip_t *archive, zip_uint64_t index, QByteArray *bytes, QString *reason)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0) {
        *reason = QString::fromUtf8(zip_strerror(archive));
        return false;
    }
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > zip_uint64_t(largest_read)) {
        *reason = tr("too large for a DAT file");
        return false;
    }
    zip_file_t *file = zip_fopen_index(archive, index, 0);
    if (!file) {
        *reason = QString::fromUtf8(zip_strerror(archive));
        return false;
    }
    // Read to its end, where libzip compares the member's CRC with the archive's.
    bytes->clear();
    char chunk[65536];
    zip_int64_t got;
    while ((got = zip_fread(file, chunk, sizeof chunk)) > 0 && bytes->size() <= largest_read)
        bytes->append(chunk, int(got));
    if (got < 0)
        *reason = QString::fromUtf8(zip_file_strerror(file));
    else if (bytes->size() > largest_read)
        *reason = tr("too large for a DAT file");
    zip_fclose(file);
    return got == 0;
}

// Every DAT (.dat, .xml) of a zip archive held in memory, read from there: a
// line in problems for an archive, or a member of it, that cannot be read.
void read_zip(const QByteArray &bytes, const QString &shown, DatFiles &dats)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t *archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        zip_source_free(source); // the archive owns it only once open
        dats.problems << tr("DAT file %1 cannot be read: %2").arg(shown, QString::fromUtf8(zip_error_strerror(&error)));
        zip_error_fini(&error);
        return;
    }
    zip_error_fini(&error);
    bool any = false;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(archive, zip_uint64_t(i), 0);
        const QString member = one_line(QString::fromUtf8(raw ? raw : ""));
        if (!is_dat_name(member))
            continue;
        any = true;
        QByteArray text;
        QBuffer buffer(&text);
        QString reason;
        if (!read_member(archive, zip_uint64_t(i), &text, &reason) || !buffer.open(QIODevice::ReadOnly) ||
            !read_dat(buffer, QFileInfo(member).completeBaseName(), dats, &reason))
            dats.problems << tr("DAT file %1 in %2 cannot be read: %3").arg(member, shown, reason);
    }
    if (!any)
        dats.problems << tr("DAT file %1 cannot be read: it holds no .dat or .xml file").arg(shown);
    zip_discard(archive); // also frees the source; the bytes stay the caller's
}

// Reads a DAT file, or a zip of them, into dats: a line in problems, that
// names it `shown`, for what cannot be read.
void read_file(const QString &path, const QString &shown, DatFiles &dats)
{
    QFile file(path);
    QString reason;
    if (open_regular_file(file, &reason)) {
        if (!path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) {
            if (read_dat(file, QFileInfo(path).completeBaseName(), dats, &reason))
                return;
        } else if (file.size() > largest_read) {
            reason = tr("too large for a DAT file");
        } else {
            // Given to libzip from memory: it never opens the file itself, so never waits on one.
            const QByteArray bytes = file.readAll();
            if (file.error() == QFileDevice::NoError) {
                read_zip(bytes, shown, dats);
                return;
            }
            reason = file.errorString();
        }
    }
    dats.problems << tr("DAT file %1 cannot be read: %2").arg(shown, reason);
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
    return data_folder() + QStringLiteral("/dat");
}

namespace {

// A folder's DAT files, or a single file's DATs.
std::shared_ptr<const DatFiles> load_folder(const QString &folder)
{
    // Never destroyed: a reader may still be at work on its own thread when the program ends.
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
    const bool unreadable = !single && place.exists() && !place.isReadable();
    const QString now = signature(files) + (unreadable ? QStringLiteral("unreadable") : QString());
    std::lock_guard<std::mutex> lock(mutex);
    auto &kept = cache[folder];
    if (kept.second && kept.first == now)
        return kept.second;

    auto dats = std::make_shared<DatFiles>();
    if (unreadable)
        dats->problems << tr("DAT folder %1 cannot be read.").arg(folder);
    for (const QFileInfo &f : files)
        read_file(f.filePath(), single ? folder : f.fileName(), *dats);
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
