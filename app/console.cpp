#include "app/console.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPalette>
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
    append(text);
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End, QTextCursor::MoveAnchor);
    setTextCursor(cursor);
}
