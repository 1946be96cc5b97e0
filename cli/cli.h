// sfc-cli: the command-line companion of the window. One command per job,
// over the same layers as the window (no widgets): the same console lines on
// standard output, progress on standard error when it is a terminal, and an
// exit status that scripts can trust (README.md, "sfc-cli").
#pragma once

#include <QString>
#include <QStringList>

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
    QString file;
    QString board;     // a profile row's name, in any case
    QString size;      // the ROM size of a dump, the RAM size of a save job: 12M, 1536K, bytes
    bool json = false;
    bool verify = false;
    QStringList dat_folders;
};

int list_devices();
int show_info(bool json);
// A dump, save read or save write (JobRecord::Kind).
int run_cartridge_job(int kind, const Arguments &arguments);
int run_update();
// What the program assumes of the device, checked on the one at hand.
int run_doctor(bool json);

// Console lines on standard output, as the window's console shows them; the
// separator that ends a report or a job is the window's alone.
void print_line(const QString &text);
// From now on console lines go to standard error: standard output carries a file.
void print_lines_to_stderr();
// A line about the command itself (not the device's), on standard error.
void complain(const QString &text);
