// The job log: every console line of the window and of sfc-cli, time-stamped,
// appended to one file per day in the data folder's logs/ (kept until the
// user removes them), or to the file sfc-cli --log names. A bug report
// attaches it. Used from the main thread, where console lines arrive.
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

// Appends `text`, each of its lines stamped with the time. A log that cannot
// be written loses the line; the first time it does, the returned line says
// so (once for each file), for the caller to show; else it is "".
QString log_line(const QString &text);
