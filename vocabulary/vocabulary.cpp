/*
 * Looks up message texts in Qt's translations on each call, so they follow the translators
 * installed at that moment, and turns file names into text that stays on one line.
 */
#include "vocabulary/vocabulary.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

QString tr(const char *text)
{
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

// Codes other than 1 and 0 give a null string: -1 yields no text.
QString result_line(int err)
{
    return err == 1 ? tr(">Success!") : err == 0 ? tr(">Operation failure.") : QString();
}

QString no_device_line()
{
    return tr("Initialize device error.");
}

QString file_crc_line(uint32_t crc)
{
    // Not zero-padded: 0x0000ABCD shows as 0xabcd.
    return QCoreApplication::translate("FamicomThread", "File CRC: 0x") + QString::number(crc, 16);
}

namespace {

bool breaks_a_line(QChar c)
{
    // The two separators have Unicode categories of their own, which the control category does not
    // cover.
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

} // namespace

QString shown_name(const QString &name)
{
    // Quotes and backslashes alone leave a name as it is.
    if (std::none_of(name.begin(), name.end(), breaks_a_line))
        return name;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : name) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\') + QString(c);
        else if (c == QLatin1Char('\n'))
            quoted += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            quoted += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            quoted += QStringLiteral("\\t");
        else if (breaks_a_line(c))
            quoted += c.unicode() < 0x100 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                                          : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            quoted += c;
    }
    return quoted + QLatin1Char('"');
}
