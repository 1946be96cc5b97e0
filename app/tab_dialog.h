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

    // Every way of closing the window (close button, system close, Escape)
    // ends here. A running job is cancelled and waited for first; a running
    // firmware update is never cut off: the window closes when it has ended.
    void reject() override;

private:
    MainTab *mainTab;
    FirmwareUpdateTab *updateTab;
    bool closeWhenUpdated = false;
};
