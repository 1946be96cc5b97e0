#include "app/job_view.h"
#include "app/console.h"
#include "cartridge/info_report.h"

#include <QProgressBar>

void show_progress(QProgressBar *bar, int ile, int max)
{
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
