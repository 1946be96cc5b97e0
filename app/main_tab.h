// The operations tab "SFC/SNES": the cartridge profile, the five job buttons,
// the console, the progress bar with Cancel, and the cartridge job worker.
// Members are public: the button handlers and the tests use them directly.
#pragma once

#include "cartridge/header_reader.h"
#include "script/job_order.h"
#include "vocabulary/vocabulary.h"

#include <QWidget>

#include <memory>

class Console;
class DatLoading;
struct DatFiles;
class FamicomThread;
class QMenu;
class QHBoxLayout;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class Settings;

class MainTab : public QWidget {
    Q_OBJECT

public:
    explicit MainTab(QWidget *parent = nullptr);
    // Stops the DAT files' reader, if it is still at work, and waits for it.
    ~MainTab() override;

    Settings *settings;
    Console *console;
    QProgressBar *progress;
    QPushButton *cancelButton;
    QPushButton *infoButton;
    QPushButton *dumpButton;
    QPushButton *readRamButton;
    QPushButton *flashButton;
    QPushButton *writeRamButton;
    QVBoxLayout *buttonsLayout;
    QHBoxLayout *topLayout;
    QVBoxLayout *consoleLayout;
    QHBoxLayout *progressLayout;
    QVBoxLayout *mainLayout;
    // Created once, reused for every job and never destroyed.
    FamicomThread *famicomThread;
    // The title Info last found, as a file name; "" when it found none.
    QString cartridgeTitle;
    // The first Info of a run says what the dumps are checked against.
    bool datFilesTold = false;
    // What the last Info found: the cartridge (identified), and the device as the job log names it.
    CartInfo cartridge;
    QString deviceText;
    // The DAT files as the last Info read them; null until they are read.
    std::shared_ptr<const DatFiles> datFiles;
    // The last dump that a DAT verified, and the name its DAT gives it; "" when none.
    QString lastDump, lastDumpDatName;

    // The console menu's entries of this tab: the last dump renamed as its
    // DAT names it, a backed-up save of this cartridge written back, the DAT
    // whose names dumps take, and the device the jobs use.
    void fillConsoleMenu(QMenu *menu);
    void renameLastDump();
    void restoreBackedUpSave();

public slots:
    void push_info();
    void push_read_rom();
    void push_read_ram();
    void push_write_flash();
    void push_write_ram();
    void info(const QString &text);
    void setProgress(int ile, int max);
    void setEnabledButtons(bool stan);
    void print_error(int err);
    // While another feature uses the device: the job buttons off, Cancel untouched.
    void lockJobButtons(bool locked);
    // The DAT folder's reader is done: its files, and the first time its line.
    void datFilesRead();

private:
    // Lines said to this tab's console.
    Say say();
    // A dump, save read or save write: the profile and the chosen file become
    // the worker's job.
    void request_job(JobKind kind, const QString &caption, const QString &filter);
    // The profile as an order of that kind, admitted at the door; false,
    // having said why, when no job can run. From here on the job is logged.
    bool prepare_order(JobKind kind, JobOrder &order);
    // Starts the order, its file chosen, logged under what it does.
    void start_order(const JobOrder &order);
    // The name a DAT gives the cartridge Info found by its header's CRC, as a
    // dump's file name; "" when none does.
    QString datNameOfCartridge() const;
    // A save file that is a backup of another cartridge's save is written
    // only when the user says so; false when not.
    bool otherCartridgeAllowed(const QString &file, JobOrder &order);

    // The DAT folder read for the first Info's line, off this thread.
    std::unique_ptr<DatLoading> datLoading;
};
