// sfc-bench-verify: how many files a second sfc-cli verify checks over a
// folder of 100 images with a DAT the size of No-Intro's SNES set loaded,
// against the same files checked one sfc-cli run each (the DATs read each
// time), and what the DAT's reading alone costs. Never a test: bench/run
// runs it and prints the figures bench/README.md records.
//
//   sfc-bench-verify SFC_CLI WORK_DIR
#include "common/crc32.h"
#include "devsim/rom_builder.h"
#include "jobs/dat_files.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// No-Intro's SNES DAT lists about 3,900 games; the images are the first 100.
constexpr int dat_entries = 4000, images = 100;
// Sizes as the games have them, in turn: most SNES games are 0.5 to 2 MiB.
constexpr uint32_t sizes[] = {0x80000, 0x100000, 0x100000, 0x200000};
constexpr int repetitions = 3;

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The folder of images, and the DAT that knows them among its entries.
bool prepare(const QString &work)
{
    QDir().mkpath(work + "/roms");
    QString dat = "<?xml version=\"1.0\"?>\n<datafile>\n<header>\n<name>Nintendo - Super Nintendo Entertainment System"
                  "</name>\n<description>Nintendo - Super Nintendo Entertainment System</description>\n</header>\n";
    for (int i = 0; i < dat_entries; ++i) {
        QByteArray image;
        if (i < images) {
            devsim::RomSpec recipe;
            recipe.title = QString("BENCH GAME %1").arg(i).toStdString();
            recipe.rom_size = sizes[i % 4];
            recipe.seed = uint32_t(i + 1);
            const std::vector<uint8_t> rom = devsim::build_rom(recipe);
            image = QByteArray(reinterpret_cast<const char *>(rom.data()), int(rom.size()));
            if (!write(QString("%1/roms/game %2.sfc").arg(work).arg(i, 3, 10, QLatin1Char('0')), image))
                return false;
        } else {
            // Entries no image has: their digests made up from the entry's number.
            image = QByteArray::number(i);
        }
        const quint32 crc = crc32_buffer(reinterpret_cast<const uint8_t *>(image.constData()), size_t(image.size()));
        dat += QString("<game name=\"Bench Game %1 (USA)\">\n\t<description>Bench Game %1 (USA)</description>\n"
                       "\t<rom name=\"Bench Game %1 (USA).sfc\" size=\"%2\" crc=\"%3\" md5=\"%4\" sha1=\"%5\"/>\n</game>\n")
                   .arg(i)
                   .arg(i < images ? image.size() : int(sizes[i % 4]))
                   .arg(crc, 8, 16, QLatin1Char('0'))
                   .arg(QString(QCryptographicHash::hash(image, QCryptographicHash::Md5).toHex()),
                        QString(QCryptographicHash::hash(image, QCryptographicHash::Sha1).toHex()));
    }
    dat += "</datafile>\n";
    return write(work + "/snes.dat", dat.toUtf8());
}

// Seconds that `arguments` of sfc-cli take; negative when it fails. What
// it printed goes to `out`, when given.
double run(const QString &cli, const QStringList &arguments, QByteArray *out = nullptr)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(cli, arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "sfc-bench-verify: sfc-cli %s failed: %s\n", qPrintable(arguments.join(' ')),
                     process.readAllStandardError().constData());
        return -1;
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (out)
        *out = process.readAllStandardOutput();
    return seconds;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: sfc-bench-verify SFC_CLI WORK_DIR\n", stderr);
        return 2;
    }
    const QString cli = QString::fromLocal8Bit(argv[1]), work = QString::fromLocal8Bit(argv[2]) + "/verify";
    // The data folder (and its dat/) is the run's own, empty.
    qputenv("XDG_DATA_HOME", (work + "/data").toUtf8());
    if (!prepare(work)) {
        std::fputs("sfc-bench-verify: the images or the DAT could not be written\n", stderr);
        return 1;
    }
    qint64 bytes = 0;
    for (const QFileInfo &f : QDir(work + "/roms").entryInfoList(QDir::Files))
        bytes += f.size();

    // The DAT read alone, in this process, as sfc-cli reads it (the first read each time: no cache).
    std::vector<double> load;
    for (int r = 0; r < repetitions; ++r) {
        QFile::copy(work + "/snes.dat", work + QString("/snes-%1.dat").arg(r));
        QElapsedTimer clock;
        clock.start();
        const std::shared_ptr<const DatFiles> dats = load_dat_files({work + QString("/snes-%1.dat").arg(r)});
        load.push_back(clock.nsecsElapsed() / 1e9);
        if (!dats || dats->entries.size() != size_t(dat_entries))
            return 1;
    }

    const QStringList folder = {"verify", work + "/roms", "--dat", work + "/snes.dat", "--json"};
    // The files into the page cache, as after a first look; and every image verified.
    QByteArray first;
    run(cli, folder, &first);
    const int verified = QJsonDocument::fromJson(first).object()["summary"].toObject()["verified"].toInt();
    if (verified != images) {
        std::fprintf(stderr, "sfc-bench-verify: %d of the %d images verified\n", verified, images);
        return 1;
    }
    std::vector<double> whole, each;
    for (int r = 0; r < repetitions; ++r) {
        const double t = run(cli, folder);
        if (t < 0)
            return 1;
        whole.push_back(t);
        double sum = 0;
        for (const QFileInfo &f : QDir(work + "/roms").entryInfoList(QDir::Files)) {
            const double one = run(cli, {"verify", f.filePath(), "--dat", work + "/snes.dat"});
            if (one < 0)
                return 1;
            sum += one;
        }
        each.push_back(sum);
    }
    std::printf("verify: %d images (%.1f MiB) with a DAT of %d entries (%.2f MiB), median of %d runs\n", images,
                bytes / 1048576.0, dat_entries, QFileInfo(work + "/snes.dat").size() / 1048576.0, repetitions);
    std::printf("  the DAT read alone: %.0f ms\n", median(load) * 1e3);
    std::printf("  one sfc-cli verify of the folder: %.2f s, %.1f files/s (%.1f MB/s)\n", median(whole),
                images / median(whole), bytes / median(whole) / 1e6);
    std::printf("  one sfc-cli verify per file: %.2f s, %.1f files/s\n", median(each), images / median(each));
    return 0;
}
