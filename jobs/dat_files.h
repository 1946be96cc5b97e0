// DAT files of known-good dumps that the user keeps in the data folder's
// dat/: the No-Intro and Redump logiqx XML format, searched by CRC-32, size
// and SHA-1.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <future>
#include <memory>
#include <vector>

struct DatEntry {
    QString game;    // on one line: control characters made blanks
    quint32 size = 0;
    quint32 crc = 0;
    QByteArray sha1; // 20 bytes; empty when the DAT gives none
    int dat = 0;     // index into DatFiles::names
};

struct DatFiles {
    QStringList names;    // of the DATs read: their header's name, else the file's
    QStringList problems; // one line for each file or folder that could not be read
    std::vector<DatEntry> entries; // sorted by CRC
};

// The folder where the user keeps DAT files.
QString dat_folder();

// Every DAT file (*.dat, *.xml) of the folders, each folder read once and
// kept until a file in it changes. Safe to call from any thread. A folder that
// does not exist holds none; only regular files are read.
std::shared_ptr<const DatFiles> load_dat_files(QStringList folders);
// The same on a thread of its own. Nobody ever waits for it unasked: the
// future may be dropped unread, whatever the thread is doing.
std::future<std::shared_ptr<const DatFiles>> load_dat_files_in_background(QStringList folders);

// The entries that are this dump: the same CRC and size, and the same SHA-1
// where the entry gives one. `sha1` is asked for only when needed.
template <typename Sha1>
std::vector<const DatEntry *> matching_entries(const DatFiles &dats, quint32 crc, quint32 size, Sha1 sha1)
{
    std::vector<const DatEntry *> found;
    QByteArray digest;
    for (auto it = std::lower_bound(dats.entries.begin(), dats.entries.end(), crc,
                                    [](const DatEntry &e, quint32 c) { return e.crc < c; });
         it != dats.entries.end() && it->crc == crc; ++it) {
        if (it->size != size)
            continue;
        if (!it->sha1.isEmpty()) {
            if (digest.isEmpty())
                digest = sha1();
            if (it->sha1 != digest)
                continue;
        }
        found.push_back(&*it);
    }
    return found;
}
