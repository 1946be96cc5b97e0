#include "jobs/famicom_thread.h"

void FamicomThread::canceled()
{
    cancel_requested = true;
}
