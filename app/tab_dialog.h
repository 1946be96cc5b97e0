// The main window: a dialog-class window holding the tab widget.
#pragma once

#include <QDialog>

class MainTab;
class QTabWidget;

class TabDialog : public QDialog {
    Q_OBJECT

public:
    explicit TabDialog(QWidget *parent = nullptr);

    QTabWidget *tabWidget;

    // Every way of closing the window (close button, system close, Escape)
    // ends here. A running job is cancelled and waited for first, so the
    // program never exits while a job writes into the device or a file.
    void reject() override;

private:
    MainTab *mainTab;
};
