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
#include <optional>
#include <thread>
#include <vector>

struct DatEntry {
    QString game;    // on one line: control characters made blanks
    QString file;    // the name the DAT gives the dump's file (its rom's name), likewise
    quint32 size = 0;
    quint32 crc = 0;
    QByteArray sha1; // 20 bytes; empty when the DAT gives none
    int dat = 0;     // index into DatFiles::names and DatFiles::files
    bool has_size = true; // some DATs give a CRC alone
};

struct DatFiles {
    QStringList names;    // of the DATs read: their header's name, else the file's (or the zip member's)
    QStringList files;    // the file each was read from: "set.dat", or "sets.zip/set.dat" for a zip's member
    QStringList problems; // one line for each file, zip member or folder that could not be read
    std::vector<DatEntry> entries; // sorted by CRC, in the order the DATs were read and list them
};

// A DAT as lines name it: its header's name and its file ("Set, set.dat"),
// or its file alone where its header gives no name. Two DATs often share a
// header's name (No-Intro's and TOSEC's SNES sets do); never their file.
QString dat_label(const DatFiles &dats, int dat);

// The lines that say which files could not be read: the first few, then how
// many more (a zip of thousands of broken members is not thousands of lines).
QStringList problem_lines(const DatFiles &dats);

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

    // The files once read: waits at most `limit`, counted from the first
    // wait, so that a job asking twice never waits twice; nullptr when they
    // are not read by then, or once `cancel` (when given) is set.
    std::shared_ptr<const DatFiles> wait(std::chrono::milliseconds limit, const std::atomic<bool> *cancel = nullptr);

private:
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable ready_;
    std::shared_ptr<const DatFiles> files_;
    bool finished_ = false;
    std::optional<std::chrono::steady_clock::time_point> deadline_; // set by the first wait
    std::thread reader_; // last: it starts once the rest is made
};

// An entry with the dump's CRC-32, compared with the dump: the same, a
// near miss (a bad read, an overdump, or another revision of the game), or
// an entry that gives nothing but the CRC to compare.
struct SameCrc {
    const DatEntry *entry;
    bool size_differs;
    bool sha1_differs; // the entry gives a SHA-1 that is not the dump's: always so when the size differs
    bool crc_only;     // the entry gives neither size nor SHA-1: a CRC alone never proves a dump
    bool same() const { return !size_differs && !sha1_differs && !crc_only; }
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
        const bool size_differs = it->has_size && it->size != size;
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
        found.push_back({&*it, size_differs, sha1_differs, !it->has_size && it->sha1.isEmpty()});
    }
    return found;
}

// The entries that are this dump: the same CRC and size (where the entry
// gives one), and the same SHA-1 where the entry gives one, one of the two at least.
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

// Which of the entries that are a dump names its file, the same every time
// whatever the DATs' order on disk: first an entry of the DAT the user
// prefers (`preferred`: its file's name, or its zip's, holds it in any case, or its
// header's name is it), then one named in No-Intro's style ("Game (USA)
// (Rev 1)", each flag in parentheses of its own with a blank between, which
// TOSEC's "Game (1995)(Publisher)(US)" never has), then the DATs in the order
// of their files' names, each in its own order. Sorts `entries` so.
void naming_order(const DatFiles &dats, std::vector<const DatEntry *> &entries, const QString &preferred);
// The first of them, in that order, that gives a file name; nullptr for none.
const DatEntry *naming_entry(const DatFiles &dats, std::vector<const DatEntry *> entries, const QString &preferred);

// The DAT whose names a dump takes first: the one sfc-cli's --prefer-dat
// names for this run, else the one chosen in the window (remembered in its
// settings), else "" for none.
QString preferred_dat();
void prefer_dat_for_this_run(const QString &name);
void remember_preferred_dat(const QString &name);
