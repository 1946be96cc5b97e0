// The job log: the console lines of every job of the window and of sfc-cli
// (an Info, a dump, a save read or write, an update, the doctor), in plain
// text, each job headed by one line that names the time, the program, what
// it was asked, the device and the cartridge, and each line after it stamped
// with the time. Appended to one file per day in the data folder's logs/
// (kept until the user removes them), or to the file sfc-cli --log names. A
// bug report attaches it. What is no job (the window's greeting, sfc-cli's
// lists of boards or devices) is not written. Used from the main thread,
// where console lines arrive.
//
// The log is a regular file, opened once (the day's file again at midnight)
// without waiting: something else of its name (a FIFO, a device) is refused,
// and a log that cannot be written never holds up or stops a job.
#pragma once

#include <QString>

// From now on lines go to `file`, opened now; "" for the day's file in the
// data folder. False, with the reason, when it cannot be written.
bool set_job_log(const QString &file, QString *why);

// The file a line written now goes to.
QString job_log_file();

// A job begins: the lines from now on are its own, until the separator that
// ends it (console_rule, which is not written). Its header line comes before
// its first line: the time, `program` ("sfc-cli 3.0.0"), what it was asked
// (`command`: sfc-cli's arguments, or the window's button and file), `device`
// and `cartridge` ("" when not known yet).
void begin_logged_job(const QString &program, const QString &command, const QString &device,
                      const QString &cartridge);
// The cartridge of the job begun, once known, for a header not written yet.
void name_logged_cartridge(const QString &cartridge);
// The job begun ends without a separator (a request refused before it started).
void end_logged_job();

// Appends `text` to the job being logged, each of its lines stamped with the
// time; outside a job, nothing. A log that cannot be written loses the line;
// the first time it does, the returned line says so (once for each file),
// for the caller to show; else it is "".
QString log_line(const QString &text);
