/*
 * Shows a worker's progress and result on the widgets passed in, and opens a window job in the
 * log, describing the device from the shared device_state.
 */
#include "app/job_view.h"
#include "app/console.h"
#include "cartridge/info_report.h"
#include "devlink/devlink.h"
#include "jobs/job_log.h"
#include "platform/platform.h"

#include <QProgressBar>

void show_progress(QProgressBar *bar, int ile, int max)
{
    // The range goes first: QProgressBar ignores a value outside it, so 700 of 1000 would be
    // dropped on a bar still at 0 to 1.
    bar->setMinimum(0);
    bar->setMaximum(max);
    bar->setValue(ile);
}

void show_result(Console *console, QProgressBar *bar, int err)
{
    if (err == 0 || err == 1)
        console->appendMessage(result_line(err));
    console->appendMessage(QLatin1String(console_rule));
    show_progress(bar, 0, 1);
}

void log_window_job(const QString &what, const QString &cartridge)
{
    // Read while no worker runs: a job is logged before it starts.
    const char letter = device_state.drive_letter;
    // The label and the later values are filled in together, so a "%3" within the label stays
    // plain text.
    const QString device = letter && device_state.identity[0]
                               ? QStringLiteral("%1: %2 (%3), firmware %4")
                                     .arg(QChar(letter))
                                     .arg(QString::fromUtf8(device_state.volume_label),
                                          QString::fromStdString(platform::backend().volume_root(letter)),
                                          QString::fromStdString(identity_label()))
                               : QString();
    begin_logged_job(QStringLiteral("sfc-driver " SFC_VERSION), what, device, cartridge);
}
