#include "app/firmware_warning.h"
#include "app/tab_dialog.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("fusion"));
    QCoreApplication::setOrganizationName(QStringLiteral("Dummy Project"));
    QCoreApplication::setApplicationName(QStringLiteral("Dummy name"));

    TabDialog dialog;
    // An application window's title-bar buttons rather than a dialog's.
    dialog.setWindowFlags(Qt::Window);
    dialog.show();

    if (firmware_warning_due())
        QMessageBox::information(nullptr, QObject::tr("Find New Firmware 304"),
                                 QObject::tr("For use all function\r\nPlease update new firmware\r\n\r\n"
                                             "From Main GUI->Update Tab->Update Firmware!"),
                                 QMessageBox::Ok, QMessageBox::NoButton);

    return app.exec();
}
