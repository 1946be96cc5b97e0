// What the two tabs show of a running worker: progress and the final result.
#pragma once

#include <QString>

class Console;
class QProgressBar;

// ile of max; a max of 0 shows the busy indicator.
void show_progress(QProgressBar *bar, int ile, int max);
// The result line for err (1 success, 0 failure, nothing otherwise), the rule,
// and the progress bar back at rest.
void show_result(Console *console, QProgressBar *bar, int err);

// A job of the window begins in the job log: `what` it does, on the device as
// it was last found and the cartridge `cartridge` ("" when not known yet).
void log_window_job(const QString &what, const QString &cartridge);
