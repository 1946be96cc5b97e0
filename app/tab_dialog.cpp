#include "app/tab_dialog.h"
#include "app/main_tab.h"
#include "app/tab_about.h"
#include "jobs/famicom_thread.h"

#include <QTabWidget>
#include <QVBoxLayout>

TabDialog::TabDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("SFC/SNES Driver 3.0 build - ") + QStringLiteral(__DATE__));

    tabWidget = new QTabWidget;
    mainTab = new MainTab;
    tabWidget->addTab(mainTab, tr("SFC/SNES"));
    tabWidget->addTab(new TabAbout, tr("About"));

    QVBoxLayout *layout = new QVBoxLayout;
    layout->addWidget(tabWidget);
    setLayout(layout);
}

void TabDialog::reject()
{
    FamicomThread *job = mainTab->famicomThread;
    if (job->isRunning()) {
        job->canceled();
        job->wait();
    }
    QDialog::reject();
}
