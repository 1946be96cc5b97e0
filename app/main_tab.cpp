/*
 * Lays out the operations tab and ties its one cartridge worker to the widgets. The job buttons
 * lead to the push slots, and the worker answers through signals that end in the console, the
 * progress bar and print_error. That last slot puts the buttons back to idle and, after a
 * successful ROM dump, settles which file the console menu may rename.
 */
#include "app/main_tab.h"
#include "app/console.h"
#include "app/job_view.h"
#include "cartridge/settings.h"
#include "common/never_freed.h"
#include "jobs/dat_files.h"
#include "jobs/famicom_thread.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

MainTab::MainTab(QWidget *parent)
    : QWidget(parent)
{
    settings = new Settings(this);
    console = new Console(this);
    progress = new QProgressBar(this);
    // Creation order is the keyboard focus order.
    cancelButton = new QPushButton(tr("Cancel"), this);
    infoButton = new QPushButton(tr("Info"), this);
    dumpButton = new QPushButton(tr("Dump"), this);
    flashButton = new QPushButton(tr("FLASH"), this);
    readRamButton = new QPushButton(tr("Read RAM"), this);
    writeRamButton = new QPushButton(tr("Write RAM"), this);

    infoButton->setToolTip(tr("Show cartridge information!"));
    dumpButton->setToolTip(tr("Dump ROM from cartridge!"));
    flashButton->setToolTip(tr("Flash ROM to a writeable cartridge!"));
    readRamButton->setToolTip(tr("Read SRAM from cartridge!"));
    writeRamButton->setToolTip(tr("Write SRAM to cartridge!"));

    buttonsLayout = new QVBoxLayout;
    topLayout = new QHBoxLayout;
    consoleLayout = new QVBoxLayout;
    progressLayout = new QHBoxLayout;
    mainLayout = new QVBoxLayout;
    buttonsLayout->addWidget(infoButton);
    buttonsLayout->addWidget(dumpButton);
    buttonsLayout->addWidget(flashButton);
    buttonsLayout->addWidget(readRamButton);
    buttonsLayout->addWidget(writeRamButton);
    topLayout->addWidget(settings);
    topLayout->addLayout(buttonsLayout);
    consoleLayout->addWidget(console);
    progressLayout->addWidget(progress);
    // Cancel was created before the job buttons, so keyboard focus reaches it ahead of them
    // although it sits below.
    progressLayout->addWidget(cancelButton);
    mainLayout->addLayout(topLayout);
    mainLayout->addLayout(consoleLayout);
    mainLayout->addLayout(progressLayout);
    setLayout(mainLayout);

    // These connections match by text at run time: a slot renamed without its string here still
    // compiles, and the button then does nothing.
    connect(infoButton, SIGNAL(clicked(bool)), this, SLOT(push_info()));
    connect(dumpButton, SIGNAL(clicked(bool)), this, SLOT(push_read_rom()));
    connect(readRamButton, SIGNAL(clicked(bool)), this, SLOT(push_read_ram()));
    connect(flashButton, SIGNAL(clicked(bool)), this, SLOT(push_write_flash()));
    connect(writeRamButton, SIGNAL(clicked(bool)), this, SLOT(push_write_ram()));

    famicomThread = never_freed(new FamicomThread);
    connect(famicomThread, SIGNAL(set_progress(int, int)), this, SLOT(setProgress(int, int)));
    connect(famicomThread, SIGNAL(error(int)), this, SLOT(print_error(int)));
    connect(famicomThread, SIGNAL(log(QString)), this, SLOT(info(QString)));
    // Goes straight to the worker. The click itself changes no button; that waits for print_error.
    connect(cancelButton, SIGNAL(clicked()), famicomThread, SLOT(canceled()));

    setProgress(0, 1); // at rest
    setEnabledButtons(true);
    // Called each time a menu is built, so the tab's entries follow its state at that right-click.
    console->addToMenu = [this](QMenu *menu) { fillConsoleMenu(menu); };

    console->appendMessage(tr("Norvik Driver Series for SFC/SNES 3.0 started."));
    console->appendMessage(tr("Not all functions support all dumper device.\r\n"));
    console->appendMessage(tr("\r\n"));
}

void MainTab::info(const QString &text)
{
    console->appendMessage(text);
}

void MainTab::setProgress(int ile, int max)
{
    show_progress(progress, ile, max);
}

// True is the idle state, with the job buttons on and Cancel off; false is the running state, the
// other way round.
void MainTab::setEnabledButtons(bool stan)
{
    lockJobButtons(!stan);
    cancelButton->setEnabled(!stan);
}

void MainTab::lockJobButtons(bool locked)
{
    for (QPushButton *button : {infoButton, dumpButton, readRamButton, flashButton, writeRamButton})
        button->setEnabled(!locked);
}

void MainTab::print_error(int err)
{
    show_result(console, progress, err);
    setEnabledButtons(true);
    // A dump a DAT verified may take the name its DAT gives it, from the console's menu.
    if (famicomThread->kind == JobKind::RomDump && err == 1) {
        const DumpFindings &dump = famicomThread->outcome.dump;
        const bool named = dump.verified && !dump.dat_file.isEmpty();
        // Both fields are set together or cleared together. A successful dump without a verified
        // DAT name forgets the earlier one, while a failed dump or a job of another kind leaves
        // the earlier pair in place.
        lastDump = named ? famicomThread->file_name : QString();
        lastDumpDatName = named ? dump.dat_file : QString();
    }
}

// Defaulted here because the header only declares DatLoading, and destroying the unique_ptr needs
// the complete type.
MainTab::~MainTab() = default;
