// Saves pictures of the main window's tabs (main-window.png, about-tab.png)
// into the folder given as the first argument. Set up as the program's
// start-up does, without the device check.
#include "app/tab_dialog.h"

#include <QApplication>
#include <QTabWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("fusion"));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    TabDialog dialog;
    dialog.setWindowFlags(Qt::Window);
    dialog.show();
    QApplication::processEvents();

    bool saved = dialog.grab().save(folder + QStringLiteral("/main-window.png"));
    dialog.tabWidget->setCurrentIndex(dialog.tabWidget->count() - 1);
    QApplication::processEvents();
    saved = dialog.grab().save(folder + QStringLiteral("/about-tab.png")) && saved;
    return saved ? 0 : 1;
}
