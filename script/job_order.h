// A cartridge job as it is ordered: one value that the window, sfc-cli, the
// bench and the tests fill, that the door (jobs/job_request.h) admits and
// the job record carries to the worker and the script host; and the kinds
// of job, one record each.
#pragma once

#include "common/chips.h"

#include <QString>
#include <QStringList>

struct BoardInfo;

// The codes are the job record's: 1 is a flash write, which no request starts.
enum class JobKind : int { RomDump = 0, FlashWrite = 1, SaveRead = 2, SaveWrite = 3 };

struct JobOrder;

struct JobKindInfo {
    JobKind kind;
    // The mapper script's entry function, with what it moves: rom_size or
    // ram_size. None for a flash write, which the script host refuses.
    const char *entry;
    int JobOrder::*size;
    // The script host's lines around the entry call.
    const char *start_line, *finish_line;
    // The request's line as it starts the job, before the file's name.
    const char *request_line;
    // The window's button that orders it, as the job log names the job.
    const char *button;
    bool writes_file;   // the user's file is written (a dump, a save read); else it is read
    bool compares_dats; // the bytes read are compared with the DAT files of known-good dumps
};

const JobKindInfo &kind_info(JobKind kind);

struct JobOrder {
    JobKind kind = JobKind::RomDump;
    QString file_name;                // the dump, the save read into, the save file to write
    QString script_path;              // the mapper script; the door finds the board's where this is ""
    const BoardInfo *board = nullptr; // a record of the board table
    int rom_size = 0;
    int ram_size = 0;
    bool verify = false;              // a save write reads the save back and compares
    QStringList dat_folders;          // besides the data folder's dat/
    int passes = 1;                   // how many times a dump reads the cartridge
    CartridgeChip chip;               // the chip Info found; one no board reads refuses the job
    bool other_cartridge_ok = false;  // a save write may write a backup of another cartridge's save

    // What the job moves: rom_size or ram_size, by its kind; 0 for a flash write.
    int job_size() const;
};
