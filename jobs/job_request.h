// One door into every job: the window, sfc-cli, the bench and the tests order
// a cartridge job or a firmware update the same way, and every line a request
// says is written here once. Only what the door admits runs: the worker
// trusts its order.
#pragma once

#include "script/job_order.h"
#include "vocabulary/vocabulary.h"

#include <QString>

class FamicomThread;
class UpdateThread;

// What is asked before the file is: true when the order can run, its mapper
// script filled in (the board's, unless it names one); else false, having
// said why: a chip no board reads; an order its board cannot run (a board
// never reads past what it reaches, a cartridge without save RAM has no
// save); "Not exists script file :", the places looked in and the rule; or
// another operation holding the device.
bool admit_job(JobOrder &order, const Say &say);

// Admits the order and starts it on the worker, once the worker's last run
// has ended, and says the request's line with the file; false, having said
// why, when it is not admitted.
bool start_job(FamicomThread &worker, JobOrder order, const Say &say);

// Starts a firmware update and says so; false, having said why, when another
// operation holds the device.
bool start_update(UpdateThread &worker, const Say &say);
