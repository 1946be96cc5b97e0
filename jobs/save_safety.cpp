/*
 * Guards the saves on both sides of a save job: the user's file is read and its name matched
 * against the cartridge, the cartridge's present save is copied to disk, and a written save is
 * read again and compared. Each step reports through say and leaves its outcome in the object's
 * fields. The cartridge is reached only through the ReadSave callback, which has to fill size
 * bytes. Nothing here writes to the cartridge, so a false result stops a write only when the
 * caller heeds it.
 */
#include "jobs/save_safety.h"

#include "vocabulary/vocabulary.h"
#include "cartridge/header_reader.h"
#include "common/boards.h"
#include "common/crc32.h"
#include "jobs/save_backups.h"
#include "jobs/user_files.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace {

// Looks the text up under one fixed translation context; a text with no entry there comes back
// unchanged.
QString tr(const char *text)
{
    return QCoreApplication::translate("FamicomThread", text);
}

} // namespace

bool SaveSafety::load(const QString &file_name, uint8_t *into, int size, const Say &say)
{
    QFile file(file_name);
    QString why;
    const bool opened = open_regular_file(file, &why);
    say(tr("Read file :") + shown_name(file_name));
    if (!opened) {
        say(tr("Open File error."));
        say(why);
        return false;
    }
    const qint64 held = file.size();
    // A short file is a failure: for a size of 8192, a file of 8000 bytes is refused, while one of
    // 8208 loads with its last 16 left out. loaded and crc are set only past this point, so a
    // failed load leaves them as they were.
    if (file.read(reinterpret_cast<char *>(into), size) != size) {
        say(tr("Read File error."));
        say(tr("The file holds %1 bytes; the save RAM is %2 bytes.").arg(held).arg(size));
        return false;
    }
    say(tr("Read ") + QString::number(size) + tr(" Bytes"));
    loaded = size;
    crc = crc32_buffer(into, size_t(size));
    // A longer file is fine: only its first `size` bytes are written.
    if (held > size)
        say(tr("The file holds %1 bytes: its last %2 are left out.").arg(held).arg(held - size));
    return true;
}

bool SaveSafety::for_this_cartridge(const QString &file, const CartInfo &cartridge, const Say &say)
{
    const QString of = backup_title(file), ours = file_title(cartridge);
    if (of.isEmpty() || of == ours)
        return true;
    say(tr("%1 is a backup of the save of %2, and the cartridge is %3: nothing was written.")
            .arg(shown_name(QFileInfo(file).fileName()), shown_name(of), shown_name(ours)));
    other_cartridge = true;
    return false;
}

bool SaveSafety::back_up(const ReadSave &read_save, const CartInfo &cartridge, int size, const Say &say)
{
    // Cleared first and set only after the commit, so a failed backup never leaves the path of an
    // earlier one behind.
    backup.clear();
    const platform::DirectBuffer copy{size_t(size)};
    if (!copy.data() || !read_save(copy.data())) {
        say(tr("The cartridge's save could not be read for a backup: nothing was written to the cartridge."));
        return false;
    }
    const QString folder = backup_folder();
    const QString path = new_backup_path(file_title(cartridge), QDateTime::currentDateTime());
    // QSaveFile flushes the file to disk before it takes its name.
    QSaveFile file(path);
    const bool folder_made = QDir().mkpath(folder);
    // The tests stop at the first failure. Without its folder the file is never opened and has no
    // error of its own, hence the separate reason below. A short write skips the commit, so no
    // partial backup takes the final name.
    if (!folder_made || !file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char *>(copy.data()), size) != size || !file.commit()) {
        say(tr("The cartridge's save could not be backed up to %1 (%2): nothing was written to the cartridge.")
                .arg(shown_name(path), folder_made ? file.errorString() : tr("its folder cannot be made")));
        return false;
    }
    backup = path;
    say(tr("The cartridge's save is backed up in %1").arg(shown_name(path)));
    return true;
}

bool SaveSafety::read_back(const ReadSave &read_save, const uint8_t *written, int size, const BoardInfo &board,
                           const Say &say)
{
    const platform::DirectBuffer back{size_t(size)};
    // Both false means no comparison took place; read_back_done alone means the bytes were
    // compared and differ.
    read_back_done = reads_back = false;
    if (!back.data() || !read_save(back.data())) {
        say(tr("The save was written, but could not be read back to verify it."));
        return false;
    }
    int first = -1, differ = 0;
    // One past the last hidden byte: 16 with a size of 8 hides offsets 16 to 23, and a size of 0
    // hides none.
    const uint32_t hidden_end = board.hidden_save_at + board.hidden_save_size;
    for (int i = 0; i < size; ++i) {
        const bool hidden = uint32_t(i) >= board.hidden_save_at && uint32_t(i) < hidden_end;
        if (!hidden && back.data()[i] != written[i]) {
            if (first < 0)
                first = i;
            ++differ;
        }
    }
    read_back_done = true;
    reads_back = differ == 0;
    if (differ == 0) {
        say(tr("The save reads back as written."));
        return true;
    }
    say(tr("The save reads back differently from save offset 0x%1 on: %2 of %3 bytes differ.")
            .arg(first, 0, 16)
            .arg(differ)
            .arg(size));
    return false;
}

void SaveSafety::flag_blank(const uint8_t *save, int size, const Say &say)
{
    // The first byte is read unconditionally, so size must be at least 1.
    const uint8_t first = save[0];
    if (std::any_of(save, save + size, [first](uint8_t b) { return b != first; }) || (first != 0x00 && first != 0xFF))
        return;
    // Kept, as a save never written may be blank; but open bus reads so too.
    say(tr("The save reads as all 0x%1: the board or the RAM size may be wrong.").arg(QLatin1String(first ? "FF" : "00")));
    blank = true;
}
