#include "jobs/dat_formats.h"
#include "jobs/zip_image.h"
#include "jobs/user_files.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("FamicomThread", text);
}

// The longest name a DAT's text gives that is kept whole: longer ones are no
// file names (255 is the most a file system takes) and would fill the console.
constexpr int longest_name = 255;

} // namespace

QString one_line(QString text)
{
    if (text.size() > longest_name) {
        text.truncate(longest_name - 1);
        text += QChar(0x2026);
    }
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return text;
}

bool stopped(const std::atomic<bool> *stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

bool is_dat_name(const QString &name)
{
    return name.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive);
}

namespace {

// The name a DAT gives a dump's file, as one line; "" when it is too long to
// be a file's name, as it could not be used as it stands.
QString file_name(const QString &text)
{
    return text.size() > longest_name ? QString() : one_line(text);
}

// Larger files, and zip members that say they are larger, are no DATs of
// cartridges: they are refused before they are read.
constexpr qint64 largest_read = qint64(1) << 30;

// One DAT as read, before it joins the others.
struct OneDat {
    QString name;
    std::vector<DatEntry> entries;
};

// Reads a logiqx file as it comes from the device; false, with the reason,
// when it cannot (or the reader was told to stop).
bool read_logiqx(QIODevice &device, OneDat &dat, QString *reason, const std::atomic<bool> *stop)
{
    QXmlStreamReader xml(&device);
    if (!xml.readNextStartElement()) {
        // Whatever it is, the XML parser's own words ("Start tag expected.") would not say.
        *reason = tr("it is neither logiqx XML nor clrmamepro text");
        return false;
    }
    if (xml.name() != QLatin1String("datafile")) {
        *reason = tr("it is XML, but no logiqx DAT: it begins with <%1>, not <datafile>").arg(one_line(xml.name().toString()));
        return false;
    }
    QString game;
    while (!xml.atEnd()) {
        if (stopped(stop)) {
            *reason = tr("not read to its end");
            return false;
        }
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QStringRef element = xml.name();
        if (element == QLatin1String("name") && game.isEmpty() && dat.entries.empty()) {
            dat.name = one_line(xml.readElementText()); // the header's name
        } else if (element == QLatin1String("game") || element == QLatin1String("machine")) {
            game = one_line(xml.attributes().value(QLatin1String("name")).toString());
        } else if (element == QLatin1String("rom")) {
            const QXmlStreamAttributes a = xml.attributes();
            bool size_ok = false, crc_ok = false;
            DatEntry e;
            e.game = game;
            e.file = file_name(a.value(QLatin1String("name")).toString());
            e.has_size = a.hasAttribute(QLatin1String("size"));
            e.size = a.value(QLatin1String("size")).toUInt(&size_ok);
            e.crc = a.value(QLatin1String("crc")).toUInt(&crc_ok, 16);
            e.sha1 = QByteArray::fromHex(a.value(QLatin1String("sha1")).toLatin1());
            // A size that is no number (or past 4 GiB) is no cartridge's: passed over.
            if (crc_ok && (size_ok || !e.has_size))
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
// a text in quotes being one word whatever it holds. Read from the device a
// piece at a time: only the piece and the word being read are held, and a
// word is kept no longer than a name (one_line cuts it, and says so).
class Tokens
{
public:
    enum Kind { end, open, close, word };

    explicit Tokens(QIODevice &device) : stream(&device) { stream.setCodec("UTF-8"); }

    // The next token into kind, value and line; false, with the reason, at a quote never closed.
    bool next(QString *reason)
    {
        for (; more() && text[at].isSpace(); ++at)
            if (text[at] == QLatin1Char('\n'))
                ++line;
        value.clear();
        token_line = line;
        if (!more()) {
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
            for (++at;; ++at) {
                if (!more()) {
                    *reason = tr("the quote at line %1 is never closed").arg(token_line);
                    return false;
                }
                if (text[at] == QLatin1Char('"')) {
                    ++at;
                    return true;
                }
                if (text[at] == QLatin1Char('\n'))
                    ++line;
                keep(text[at]);
            }
        }
        for (; more() && !text[at].isSpace() && text[at] != QLatin1Char('(') && text[at] != QLatin1Char(')'); ++at)
            keep(text[at]);
        return true;
    }

    Kind kind = end;
    QString value;
    int token_line = 1;

private:
    // Whether there is a character at `at`, reading the next piece when needed.
    bool more()
    {
        if (at < text.size())
            return true;
        text = stream.read(1 << 16);
        at = 0;
        return !text.isEmpty();
    }
    void keep(QChar c)
    {
        if (value.size() <= longest_name)
            value += c;
    }

    QTextStream stream;
    QString text; // the piece read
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
bool read_clrmamepro(QIODevice &device, OneDat &dat, QString *reason, const std::atomic<bool> *stop)
{
    Tokens tokens(device);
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
    bool size_fits = true, has_crc = false;
    for (;;) {
        if (stopped(stop)) {
            *reason = tr("not read to its end");
            return false;
        }
        if (!tokens.next(reason))
            return false;
        if (tokens.kind == Tokens::end)
            break;
        if (tokens.kind == Tokens::close) {
            if (blocks.empty()) {
                *reason = tr("the \")\" at line %1 closes nothing").arg(tokens.token_line);
                return false;
            }
            if (in_rom() && size_fits && has_crc) {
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
                rom.has_size = has_crc = false;
                size_fits = true;
            }
            continue;
        }
        if (tokens.kind != Tokens::word) {
            *reason = tr("\"%1\" at line %2 has no value").arg(one_line(key), QString::number(key_line));
            return false;
        }
        const QString &value = tokens.value;
        bool ok = true;
        if (key == QLatin1String("name") && in_header()) {
            dat.name = one_line(value);
        } else if (key == QLatin1String("name") && in_game()) {
            game = value;
        } else if (in_rom() && key == QLatin1String("name")) {
            rom.file = file_name(value);
        } else if (in_rom() && key == QLatin1String("size")) {
            // A rom past 4 GiB is no cartridge's: passed over, as the XML reader does.
            const qulonglong size = value.toULongLong(&ok);
            rom.size = quint32(size);
            rom.has_size = true;
            size_fits = ok && size <= 0xFFFFFFFFu;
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
                          .arg(one_line(key), one_line(value), QString::number(tokens.token_line));
            return false;
        }
    }
    if (!blocks.empty()) {
        *reason = tr("the block \"%1\" from line %2 is never closed")
                      .arg(one_line(blocks.back().first), QString::number(blocks.back().second));
        return false;
    }
    return true;
}

// Reads one DAT of either format into dats, named after its header or else
// its `file` (as lines name it); false, with the reason, when it cannot. The device is read as
// it comes, never whole.
bool read_dat(QIODevice &device, const QString &file, DatFiles &dats, QString *reason, const std::atomic<bool> *stop)
{
    if (!device.isSequential() && device.size() > largest_read) {
        *reason = tr("too large for a DAT file");
        return false;
    }
    OneDat dat{one_line(QFileInfo(file).completeBaseName()), {}};
    const bool read = is_clrmamepro(device.peek(4096)) ? read_clrmamepro(device, dat, reason, stop)
                                                       : read_logiqx(device, dat, reason, stop);
    if (!read)
        return false;
    const int index = dats.names.size();
    for (DatEntry &e : dat.entries) {
        e.dat = index;
        dats.entries.push_back(std::move(e));
    }
    dats.names << dat.name;
    dats.files << one_line(file);
    return true;
}

// One member of an open zip archive, inflated as it is read: only a piece of
// it is ever held. Past the size the archive declares for it, it fails (an
// archive that lies about a member's size is broken); at its end libzip
// compares its CRC with the archive's.
class ZipMember : public QIODevice
{
public:
    ZipMember(zip_file_t *file, zip_uint64_t declared) : file_(file), declared_(declared) {}
    ~ZipMember() override { zip_fclose(file_); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 most) override
    {
        const zip_int64_t got = zip_fread(file_, data, zip_uint64_t(most));
        if (got < 0) {
            setErrorString(QString::fromUtf8(zip_file_strerror(file_)));
            return -1;
        }
        read_ += zip_uint64_t(got);
        if (read_ > declared_) {
            setErrorString(tr("larger than its archive says"));
            return -1;
        }
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    zip_file_t *file_;
    zip_uint64_t declared_, read_ = 0;
};

// A device's error, where its reader has no word of its own for what went wrong.
QString with_device_error(const QString &reason, const QIODevice &device)
{
    return device.errorString().isEmpty() || device.errorString() == QLatin1String("Unknown error")
               ? reason
               : tr("%1 (%2)").arg(reason, device.errorString());
}

// Every DAT (.dat, .xml) of a zip archive held in memory, each read as it
// inflates: a line in problems for an archive, or a member of it, that cannot
// be read. A member that says it is larger than any DAT is not inflated at all.
void read_zip(const QByteArray &bytes, const QString &shown, DatFiles &dats, const std::atomic<bool> *stop)
{
    QString why;
    const ZipArchive opened = open_zip(bytes, &why);
    if (!opened) {
        dats.problems << tr("DAT file %1 cannot be read: %2").arg(shown, why);
        return;
    }
    zip_t *archive = opened.get();
    bool any = false;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count && !stopped(stop); ++i) {
        const char *raw = zip_get_name(archive, zip_uint64_t(i), 0);
        const QString name = QString::fromUtf8(raw ? raw : ""), member = one_line(name);
        if (!is_dat_name(name))
            continue;
        any = true;
        QString reason;
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
            reason = QString::fromUtf8(zip_strerror(archive));
        } else if (stat.size > zip_uint64_t(largest_read)) {
            reason = tr("too large for a DAT file");
        } else if (zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(i), 0)) {
            ZipMember text(file, stat.size);
            if (text.open(QIODevice::ReadOnly) &&
                read_dat(text, QFileInfo(shown).fileName() + QLatin1Char('/') + name, dats, &reason, stop))
                continue;
            reason = with_device_error(reason, text);
        } else {
            reason = QString::fromUtf8(zip_strerror(archive));
        }
        dats.problems << tr("DAT file %1 in %2 cannot be read: %3").arg(member, shown, reason);
    }
    if (!any && !stopped(stop))
        dats.problems << tr("DAT file %1 cannot be read: it holds no .dat or .xml file").arg(shown);
}

} // namespace

void read_dat_file(const QString &path, const QString &shown, DatFiles &dats, const std::atomic<bool> *stop)
{
    QFile file(path);
    QString reason;
    if (open_regular_file(file, &reason)) {
        if (!path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) {
            if (read_dat(file, QFileInfo(path).fileName(), dats, &reason, stop))
                return;
        } else if (file.size() > largest_read) {
            reason = tr("too large for a DAT file");
        } else {
            // Given to libzip from memory (the archive, not what it inflates
            // to): it never opens the file itself, so never waits on one. Read
            // a piece at a time, so that a reader told to stop does.
            QByteArray bytes;
            bytes.reserve(int(file.size()));
            while (!stopped(stop) && !file.atEnd()) {
                const QByteArray piece = file.read(1 << 16);
                if (piece.isEmpty())
                    break;
                bytes += piece;
            }
            if (file.error() == QFileDevice::NoError) {
                read_zip(bytes, shown, dats, stop);
                return;
            }
            reason = file.errorString();
        }
    }
    dats.problems << tr("DAT file %1 cannot be read: %2").arg(shown, reason);
}
