/*
 * Puts the tabs in one window and keeps two worker threads from using the device together: each
 * thread's started and finished signals switch the other tab's buttons. reject() closes at once
 * only when both threads are idle. With a job running it asks for a stop and sets
 * closeWhenStopped, and the job's finished signal then calls reject() again to close the window.
 */
#include "app/tab_dialog.h"
#include "app/firmware_update_tab.h"
#include "app/main_tab.h"
#include "app/tab_about.h"
#include "jobs/famicom_thread.h"
#include "jobs/update_thread.h"

#include <QKeyEvent>
#include <QTabWidget>
#include <QVBoxLayout>

TabDialog::TabDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("SFC/SNES Driver 3.0 build - ") + QStringLiteral(__DATE__));

    tabWidget = new QTabWidget;
    mainTab = new MainTab;
    tabWidget->addTab(mainTab, tr("SFC/SNES"));
    updateTab = new FirmwareUpdateTab;
    tabWidget->addTab(updateTab, tr("Update"));
    tabWidget->addTab(new TabAbout, tr("About"));

    QVBoxLayout *layout = new QVBoxLayout;
    layout->addWidget(tabWidget);
    setLayout(layout);

    // The device takes one user at a time: while a cartridge job or an update
    // runs, the other tab's buttons are off.
    FamicomThread *job = mainTab->famicomThread;
    UpdateThread *update = updateTab->updateThread;
    // The tab passed as context lives in the GUI thread, so Qt runs the lambda there although the
    // worker thread emits the signal; widgets may be touched only from that thread.
    connect(job, &QThread::started, updateTab, [this] { updateTab->setEnabledButtons(false); });
    connect(job, &QThread::finished, updateTab, [this] {
        updateTab->setEnabledButtons(true);
        if (closeWhenStopped)
            reject();
    });
    connect(update, &QThread::started, mainTab, [this] { mainTab->lockJobButtons(true); });
    connect(update, &QThread::finished, mainTab, [this] { mainTab->lockJobButtons(false); });
}

void TabDialog::reject()
{
    if (updateTab->updateThread->isRunning()) {
        tabWidget->setCurrentWidget(updateTab);
        updateTab->info(tr("The firmware update must finish first: close the window when it has ended."));
        return;
    }
    FamicomThread *job = mainTab->famicomThread;
    if (job->isRunning()) {
        job->canceled();
        if (!closeWhenStopped)
            mainTab->info(tr("The job is being stopped: the window closes when it has stopped."));
        closeWhenStopped = true;
        return;
    }
    QDialog::reject();
}

void TabDialog::keyPressEvent(QKeyEvent *event)
{
    // QDialog's own handler turns Escape into reject(), so the key is consumed before it gets
    // there.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        event->accept();
    else
        QDialog::keyPressEvent(event);
}
