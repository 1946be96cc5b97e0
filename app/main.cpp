#include "app/firmware_warning.h"
#include "app/main_tab.h"
#include "app/tab_dialog.h"
#include "jobs/data_folder.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QTabWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("fusion"));
    QCoreApplication::setOrganizationName(QStringLiteral("Dummy Project"));
    QCoreApplication::setApplicationName(QStringLiteral("Dummy name"));
    // Tied to its launcher: the desktop entry's id (Wayland's app id), and its
    // icon, the installed theme's or else the one built in (the SVG needs Qt's
    // svg plugin).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.sfcdriver.SfcDriver"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.sfcdriver.SfcDriver"),
                                                 QIcon(QStringLiteral(":/org.sfcdriver.SfcDriver.svg"))));
    const QString moved = move_old_data();

    TabDialog dialog;
    // An application window's title-bar buttons rather than a dialog's.
    dialog.setWindowFlags(Qt::Window);
    dialog.show();
    if (!moved.isEmpty())
        static_cast<MainTab *>(dialog.tabWidget->widget(0))->info(moved);

    if (firmware_warning_due())
        QMessageBox::information(nullptr, QObject::tr("Find New Firmware 304"),
                                 QObject::tr("For use all function\r\nPlease update new firmware\r\n\r\n"
                                             "From Main GUI->Update Tab->Update Firmware!"),
                                 QMessageBox::Ok, QMessageBox::NoButton);

    return app.exec();
}
