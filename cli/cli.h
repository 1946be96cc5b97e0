// sfc-cli: the command-line companion of the window. One command per job,
// over the same layers as the window (no widgets): the same console lines on
// standard output, progress on standard error when it is a terminal, and an
// exit status that scripts can trust (docs/sfc-cli.md).
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <string>

#include "script/job_order.h"

struct BoardInfo;
struct DumpFindings;
struct JobOutcome;

enum ExitStatus {
    exit_ok = 0,
    exit_failed = 1,       // the job failed, or the cartridge could not be read or identified
    exit_usage = 2,        // wrong options
    exit_no_device = 3,    // no device found
    exit_disputed = 4,     // saved, but flagged: a dump whose checksum or known dump disagrees, a blank save
    exit_signalled = 128   // plus the signal's number: a job cancelled by SIGINT (130), SIGTERM (143) or SIGHUP (129)
};

// What a command was given; "" for what Info is to work out.
struct Arguments {
    QString command;   // its name, as typed
    QString file;
    QString board;     // a profile row's name, in any case
    QString size;      // the ROM size of a dump, the RAM size of a save job: 12M, 1536K, bytes
    bool json = false;
    bool verify = false;
    QStringList dat_folders; // folders or single DAT files
    QString passes;     // how many times a dump reads the cartridge: "" for once
    QString output_dir; // a dump named after the cartridge (or its DAT entry) in this folder
    bool force = false; // a file of that name may be replaced, a backup of another cartridge written
    QStringList files;  // every argument: verify's files and folders, saves' title
    bool rename = false; // verify: a verified file takes its DAT's name
    QString backup;     // write-save: the backed-up save's number or file
};

int list_devices(const Arguments &arguments);
// Every board with its reach, and the profile's sizes.
int list_boards(const Arguments &arguments);
// The board of that profile name, in any case; nullptr, said, when none is.
const BoardInfo *board_option(const QString &name);
// The profile's ROM or save RAM sizes, as the window lists them.
QString size_labels(bool rom);
int show_info(const Arguments &arguments);
// A dump, save read or save write.
int run_cartridge_job(JobKind kind, const Arguments &arguments);
// Whether the job log `log` is the job's own `file`, which its lines would
// spoil: said when it is.
bool log_is_the_jobs_file(const QString &log, const QString &file);
int run_update(const Arguments &arguments);
// What the program assumes of the device, checked on the one at hand.
int run_doctor(const Arguments &arguments);
// A dump's checks on files and folders of them, with no device.
int run_verify(const Arguments &arguments);
// The saves kept before a write replaced them.
int list_saves(const Arguments &arguments);

// The version of the JSON fields docs/sfc-cli.md documents.
constexpr int json_format = 1;
// Returns `status`; with --json first prints `result` on standard output as
// one JSON object, with the command, its "format", "exit_status" and "result".
// From then on signals wait for the program's end.
int finish(const Arguments &arguments, int status, QJsonObject result = {});
// With --json, the object of a command a signal cut off: its fields every
// object has, and nothing else it would have said; without, nothing.
std::string cut_off_object(const Arguments &arguments, int signal);
// What a dump (or a file checked) is known to be, as data; null for what is unknown.
QJsonObject dump_json(const DumpFindings &findings, const QString &file);
// What a job found, as data: a dump's findings and how many reads it took; a
// save read's file, size, CRC-32 and blank; a save write's file, size,
// CRC-32, backup and verified (null when not read back).
QJsonObject job_json(const JobOrder &order, const JobOutcome &outcome);

// The device the commands use from now on, when several are attached: a
// mount point or a drive letter ("E", "E:"). False, said, when no volume is.
bool choose_device(const QString &text);

// The progress line: on standard error when that is a terminal, always, or never.
enum class Progress { on_a_terminal, shown, hidden };
void show_progress(Progress when);
bool progress_shown();

// Console lines on standard output, as the window's console shows them; the
// separator that ends a report or a job is the window's alone.
void print_line(const QString &text);
// From now on console lines go to standard error: standard output carries a file.
void print_lines_to_stderr();
// A line about the command itself (not the device's), on standard error.
void complain(const QString &text);
