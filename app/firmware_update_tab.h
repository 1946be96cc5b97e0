// The "Update" tab: one button that runs the firmware update worker, its log
// console and its progress bar. An update cannot be stopped from here.
#pragma once

#include <QWidget>

class Console;
class QHBoxLayout;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class UpdateThread;

class FirmwareUpdateTab : public QWidget {
    Q_OBJECT

public:
    explicit FirmwareUpdateTab(QWidget *parent = nullptr);

    Console *console;
    QProgressBar *progress;
    QPushButton *updateButton;
    QVBoxLayout *buttonLayout;
    QVBoxLayout *consoleLayout;
    QHBoxLayout *progressLayout;
    QVBoxLayout *mainLayout;
    // Created once, reused for every update and never destroyed.
    UpdateThread *updateThread;

public slots:
    void push_update();
    void info(const QString &text);
    void setEnabledButtons(bool stan);
    void setProgress(int ile, int max);
    void print_error(int err);
};
