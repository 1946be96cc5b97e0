// The main window: a dialog-class window holding the tab widget.
#pragma once

#include <QDialog>

class FirmwareUpdateTab;
class MainTab;
class QTabWidget;

class TabDialog : public QDialog {
    Q_OBJECT

public:
    explicit TabDialog(QWidget *parent = nullptr);

    QTabWidget *tabWidget;

    // Every way of closing the window (the close button, the system's close)
    // ends here. The window never waits here: a running job is cancelled and
    // the window closes once it has stopped; a running firmware update is
    // never cut off, and the window stays until the user closes it after.
    void reject() override;

protected:
    // Escape does not close the window: closing stays deliberate.
    void keyPressEvent(QKeyEvent *event) override;

private:
    MainTab *mainTab;
    FirmwareUpdateTab *updateTab;
    bool closeWhenStopped = false;
};
