// The operations tab "SFC/SNES": the cartridge profile, the five job buttons,
// the console, the progress bar with Cancel, and the cartridge job worker.
// Members are public: the button handlers and the tests use them directly.
#pragma once

#include <QWidget>

#include <memory>

class Console;
class DatLoading;
class FamicomThread;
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

private:
    // A dump, save read or save write: the profile and the chosen file become
    // the worker's job.
    void request_job(int kind, const QString &caption, const QString &filter);

    // The DAT folder read for the first Info's line, off this thread.
    std::unique_ptr<DatLoading> datLoading;
};
