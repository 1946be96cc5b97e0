// DAT files of known-good dumps that the user keeps in the data folder's
// dat/: the No-Intro and Redump logiqx XML format and the older clrmamepro
// text format, as files or zipped, searched by CRC-32, size and SHA-1.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct DatEntry {
    QString game;    // on one line: control characters made blanks
    QString file;    // the name the DAT gives the dump's file (its rom's name), likewise
    quint32 size = 0;
    quint32 crc = 0;
    QByteArray sha1; // 20 bytes; empty when the DAT gives none
    int dat = 0;     // index into DatFiles::names
};

struct DatFiles {
    QStringList names;    // of the DATs read: their header's name, else the file's (or the zip member's)
    QStringList problems; // one line for each file, zip member or folder that could not be read
    std::vector<DatEntry> entries; // sorted by CRC
};

// The folder where the user keeps DAT files.
QString dat_folder();

// Every DAT file (*.dat, *.xml, and those in a *.zip) of the folders, each
// folder read once and kept until a file in it changes. A path that names a
// file is read as a folder holding that file alone. Safe to call from any
// thread. A folder that does not exist holds none; only regular files are
// read, each as it comes (a zip member as it inflates), never held whole.
// nullptr when `stop` was set before they were read.
std::shared_ptr<const DatFiles> load_dat_files(QStringList folders, const std::atomic<bool> *stop = nullptr);

// The DAT files of the folders, read on a thread of their own for as long as
// this lives. It outlives nothing its reader uses: going, it tells the reader
// to stop, which leaves what it reads within a piece, and waits for it.
class DatLoading
{
public:
    // `done`, when given, is called on the reader's thread once the files are read.
    explicit DatLoading(QStringList folders, std::function<void(std::shared_ptr<const DatFiles>)> done = nullptr);
    ~DatLoading();
    DatLoading(const DatLoading &) = delete;
    DatLoading &operator=(const DatLoading &) = delete;

    // The files once read: waits at most `limit`, and no longer once `cancel`
    // (when given) is set; nullptr when they are not read by then.
    std::shared_ptr<const DatFiles> wait(std::chrono::milliseconds limit, const std::atomic<bool> *cancel = nullptr);

private:
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable ready_;
    std::shared_ptr<const DatFiles> files_;
    bool finished_ = false;
    std::thread reader_; // last: it starts once the rest is made
};

// An entry with the dump's CRC-32, compared with the dump: the same, or a
// near miss (a bad read, an overdump, or another revision of the game).
struct SameCrc {
    const DatEntry *entry;
    bool size_differs;
    bool sha1_differs; // the entry gives a SHA-1 that is not the dump's: always so when the size differs
    bool same() const { return !size_differs && !sha1_differs; }
};

// Every entry with the dump's CRC-32, compared. `sha1` is asked for only when
// an entry of the dump's size gives a SHA-1.
template <typename Sha1>
std::vector<SameCrc> entries_with_crc(const DatFiles &dats, quint32 crc, quint32 size, Sha1 sha1)
{
    std::vector<SameCrc> found;
    QByteArray digest;
    for (auto it = std::lower_bound(dats.entries.begin(), dats.entries.end(), crc,
                                    [](const DatEntry &e, quint32 c) { return e.crc < c; });
         it != dats.entries.end() && it->crc == crc; ++it) {
        const bool size_differs = it->size != size;
        bool sha1_differs = false;
        if (!it->sha1.isEmpty()) {
            // Bytes of another length never have the same SHA-1: the dump's is not needed.
            if (size_differs) {
                sha1_differs = true;
            } else {
                if (digest.isEmpty())
                    digest = sha1();
                sha1_differs = it->sha1 != digest;
            }
        }
        found.push_back({&*it, size_differs, sha1_differs});
    }
    return found;
}

// The entries that are this dump: the same CRC and size, and the same SHA-1
// where the entry gives one.
template <typename Sha1>
std::vector<const DatEntry *> matching_entries(const DatFiles &dats, quint32 crc, quint32 size, Sha1 sha1)
{
    std::vector<const DatEntry *> found;
    for (const SameCrc &e : entries_with_crc(dats, crc, size, sha1))
        if (e.same())
            found.push_back(e.entry);
    return found;
}

// The entries with the dump's CRC that matching_entries leaves out.
template <typename Sha1>
std::vector<SameCrc> near_misses(const DatFiles &dats, quint32 crc, quint32 size, Sha1 sha1)
{
    std::vector<SameCrc> found = entries_with_crc(dats, crc, size, sha1);
    found.erase(std::remove_if(found.begin(), found.end(), [](const SameCrc &e) { return e.same(); }), found.end());
    return found;
}
