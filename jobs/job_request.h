// One door into every job: the window, sfc-cli, the bench and the tests order
// a cartridge job or a firmware update the same way, and every line a request
// says is written here once.
#pragma once

#include "common/chips.h"
#include "script/job_record.h"

#include <QString>
#include <QStringList>

#include <functional>

struct BoardInfo;
class FamicomThread;
class UpdateThread;

// Where a request says its lines: the window's console, sfc-cli's output.
using Say = std::function<void(const QString &)>;

// A cartridge job, as a front end orders it.
struct JobOrder {
    int kind = JobRecord::RomDump;
    QString file;                     // the dump, the save read into, the save file to write
    const BoardInfo *board = nullptr; // a record of the board table
    int rom_size = 0;
    int ram_size = 0;
    bool verify = false;              // read a save write back
    QStringList dat_folders;          // besides the data folder's dat/
    int passes = 1;                   // how many times a dump reads the cartridge
    CartridgeChip chip;               // the chip Info found; one no board reads refuses the job
    bool other_cartridge_ok = false;  // a save write may write a backup of another cartridge's save
};

// Why the order cannot run on its board, in one line; "" when it can. A board
// never reads past what it reaches, and a cartridge without save RAM has no save.
QString job_refusal(int kind, const BoardInfo *board, int rom_size, int ram_size);

// What is asked before the file is: the board's mapper script, or "" having
// said why no job can run (a chip no board reads; the order's refusal; "Not exists script file :",
// the places looked in and the rule; or another operation holding the device).
QString job_script(const JobOrder &order, const Say &say);

// Starts the order on the worker with that script, once the worker's last run
// has ended, and says the request's line with the file.
void start_job(FamicomThread &worker, const JobOrder &order, const QString &script, const Say &say);

// Starts a firmware update and says so; false, having said why, when another
// operation holds the device.
bool start_update(UpdateThread &worker, const Say &say);

// "Initialize device error.": a job found no device.
QString no_device_line();
