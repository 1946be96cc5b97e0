// The job button handlers of the operations tab.
#include "app/main_tab.h"

void MainTab::push_info()
{
    // The cartridge information report: reads the header and fills the profile.
}

void MainTab::push_read_rom()
{
    // ROM dump request: picks the mapper script and the output file, starts the job.
}

void MainTab::push_read_ram()
{
    // Save read request: picks the mapper script and the save file, starts the job.
}

void MainTab::push_write_flash()
{
    info(tr("Not enabled in this client"));
}

void MainTab::push_write_ram()
{
    // Save write request: picks the mapper script and the save file, starts the job.
}
