/*
 * Runs the firmware update from a single button. A click locks the button, opens a job log entry
 * and starts the worker, whose signals then feed the console and the bar. The worker's error
 * signal carries the final result, success included, and its slot unlocks the button.
 */
#include "app/firmware_update_tab.h"
#include "app/console.h"
#include "app/job_view.h"
#include "common/never_freed.h"
#include "jobs/job_log.h"
#include "jobs/job_request.h"
#include "jobs/update_thread.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

FirmwareUpdateTab::FirmwareUpdateTab(QWidget *parent)
    : QWidget(parent)
{
    console = new Console(this);
    progress = new QProgressBar(this);
    updateButton = new QPushButton(tr("Update Firmware"), this);

    buttonLayout = new QVBoxLayout;
    consoleLayout = new QVBoxLayout;
    progressLayout = new QHBoxLayout;
    mainLayout = new QVBoxLayout;
    buttonLayout->addWidget(updateButton);
    consoleLayout->addWidget(console);
    progressLayout->addWidget(progress);
    mainLayout->addLayout(buttonLayout);
    mainLayout->addLayout(consoleLayout);
    mainLayout->addLayout(progressLayout);
    setLayout(mainLayout);

    connect(updateButton, SIGNAL(clicked(bool)), this, SLOT(push_update()));
    updateThread = never_freed(new UpdateThread);
    connect(updateThread, SIGNAL(set_progress(int, int)), this, SLOT(setProgress(int, int)));
    connect(updateThread, SIGNAL(error(int)), this, SLOT(print_error(int)));
    connect(updateThread, SIGNAL(log(QString)), this, SLOT(info(QString)));

    // The resting bar is 0 of 1 because a max of 0 would show the busy indicator.
    setProgress(0, 1); // at rest

    console->appendMessage(tr("First turn off anti-virus software."));
    console->appendMessage(tr("Next press \"Update Firmware\" to update firmware."));
    console->appendMessage(tr("\r\n"));
}

void FirmwareUpdateTab::push_update()
{
    updateButton->setEnabled(false);
    // Logged before the start, so that lines said by start_update through info fall within this
    // job's entry.
    log_window_job(tr("Update Firmware"), QString());
    if (!start_update(*updateThread, [this](const QString &line) { info(line); })) {
        // When start_update returns false, the log entry is closed and the button given back here,
        // without waiting for print_error.
        end_logged_job();
        updateButton->setEnabled(true);
    }
}

void FirmwareUpdateTab::info(const QString &text)
{
    console->appendMessage(text);
}

void FirmwareUpdateTab::setEnabledButtons(bool stan)
{
    updateButton->setEnabled(stan);
}

void FirmwareUpdateTab::setProgress(int ile, int max)
{
    show_progress(progress, ile, max);
}

void FirmwareUpdateTab::print_error(int err)
{
    // An err of 1 prints success and 0 failure; the button comes back whatever the value.
    show_result(console, progress, err);
    updateButton->setEnabled(true);
}
