#include "jobs/zip_image.h"

#include "jobs/user_files.h"

#include <QCoreApplication>
#include <QFile>

#include <zip.h>

#include <memory>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("FamicomThread", text);
}

} // namespace

ZipArchive open_zip(const QByteArray &bytes, QString *why)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t *archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        zip_source_free(source); // the archive owns it only once open
        *why = QString::fromUtf8(zip_error_strerror(&error));
    }
    zip_error_fini(&error);
    // Discarding the archive frees its source too.
    return ZipArchive(archive, [](zip_t *a) { zip_discard(a); });
}

bool read_zip_image(const QString &zip, qint64 most, QByteArray &bytes, QString *member, QString *why)
{
    // Given to libzip from memory: it never opens the file itself, so never
    // waits on one that is no regular file. An archive holds at most its file
    // and a little more.
    QFile file(zip);
    if (!open_regular_file(file, why))
        return false;
    if (file.size() > 2 * most + (1 << 20)) {
        *why = tr("larger than a zip of one cartridge's image");
        return false;
    }
    const QByteArray archive_bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *why = file.errorString();
        return false;
    }
    const ZipArchive opened = open_zip(archive_bytes, why);
    if (!opened)
        return false;
    zip_t *archive = opened.get();
    zip_int64_t found = -1;
    int files = 0;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = zip_get_name(archive, zip_uint64_t(i), 0);
        if (name && QByteArray(name).endsWith('/'))
            continue; // a folder
        ++files;
        found = i;
    }
    if (files != 1) {
        *why = tr("it holds %1 files, not one image").arg(files);
        return false;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, zip_uint64_t(found), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        *why = QString::fromUtf8(zip_strerror(archive));
        return false;
    }
    *member = QString::fromUtf8(stat.name);
    if (stat.size > zip_uint64_t(most)) {
        *why = tr("%1 in it holds %2 bytes, more than the 16 MiB a cartridge's bus reaches").arg(*member).arg(stat.size);
        return false;
    }
    zip_file_t *inside = zip_fopen_index(archive, zip_uint64_t(found), 0);
    if (!inside) {
        *why = QString::fromUtf8(zip_strerror(archive));
        return false;
    }
    bytes.resize(int(stat.size));
    // Read to its end, so that libzip compares the CRC the archive gives.
    const zip_int64_t got = zip_fread(inside, bytes.data(), stat.size);
    char past;
    const zip_int64_t after = got == zip_int64_t(stat.size) ? zip_fread(inside, &past, 1) : 0;
    const bool whole = got == zip_int64_t(stat.size) && after == 0;
    if (!whole)
        *why = got < 0 || after < 0 ? QString::fromUtf8(zip_file_strerror(inside))
               : after > 0          ? tr("it goes on past the size its archive gives")
                                    : tr("it ends before the size its archive gives");
    zip_fclose(inside);
    return whole;
}
