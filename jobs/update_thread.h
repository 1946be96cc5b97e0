// The firmware update worker: decides from the device's label whether an
// update is needed, restarts the device into its bootloader when it must,
// rewrites the banks whose check value differs and restarts it again.
#pragma once

#include <QString>
#include <QThread>

class UpdateThread : public QThread {
    Q_OBJECT

public:
    // The last run found no device; read once it has finished.
    bool no_device = false;

signals:
    void log(QString);
    void set_progress(int ile, int max);
    void error(int err);

protected:
    void run() override;

private:
    // Each returns the result code of the run.
    int decide_and_update();
    int restart_into_bootloader();
    int update();
    // Every bank checked again, each reply told from the one before it.
    bool verify_banks();
    // Whether the device's volume answers: its identity block can be read.
    bool device_answers();
    // Whether the device's volume has stopped answering; says so, and what to
    // do, when it has. A bank that fails its check is no bad flash then.
    bool stopped_answering(int bank);
};
