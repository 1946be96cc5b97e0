#include "app/console.h"
#include "cartridge/info_report.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>

Console::Console(QWidget *parent)
    : QTextEdit(parent)
{
    setMinimumWidth(400);
    setReadOnly(true);
    QPalette p = palette();
    p.setBrush(QPalette::Base, QBrush(QColor(112, 146, 190)));
    setPalette(p);
    QFont f(QStringLiteral("Courier"));
    f.setPointSize(9);
    setFont(f);
}

void Console::appendMessage(const QString &text)
{
    if (text == QLatin1String(console_rule)) {
        append(text);
    } else {
        // A paragraph of its own, in the plain format: nothing of the entries
        // before it (a rule, a format) carries over.
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        if (!document()->isEmpty())
            end.insertBlock(QTextBlockFormat(), QTextCharFormat());
        end.insertText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")), QTextCharFormat());
    }
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End, QTextCursor::MoveAnchor);
    setTextCursor(cursor);
}
