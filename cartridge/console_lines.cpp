/*
 * Looks fixed English lines up in Qt's installed translations on each call, keeping no state.
 */
#include "cartridge/console_lines.h"

#include <QCoreApplication>

namespace {

QString tr(const char *text)
{
    // Entries match by this context and the exact text; without one, the English comes back.
    return QCoreApplication::translate("MainTab", text);
}

} // namespace

QString busy_line()
{
    return tr("The device is busy with another operation.");
}

QString bootloader_line()
{
    return tr("Device in bootloader mode.\nPlease reinsert usb cable.");
}

QString result_line(int err)
{
    return err == 1 ? tr(">Success!") : err == 0 ? tr(">Operation failure.") : QString();
}
