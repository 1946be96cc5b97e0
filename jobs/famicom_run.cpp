#include "jobs/famicom_thread.h"

// Placeholder until the script host lands: no button starts a job yet.
void FamicomThread::run()
{
    emit set_progress(1, 1);
    emit error(0);
}
