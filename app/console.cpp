#include "app/console.h"
#include "cartridge/info_report.h"
#include "jobs/dat_files.h"
#include "jobs/data_folder.h"
#include "jobs/job_log.h"

#include <QBrush>
#include <QColor>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QMenu>
#include <QPalette>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QUrl>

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
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu *menu = contextMenu(at);
        menu->exec(viewport()->mapToGlobal(at));
        delete menu;
    });
}

QMenu *Console::contextMenu(const QPoint &at)
{
    QMenu *menu = createStandardContextMenu(at);
    menu->addSeparator();
    const auto open = [](const QString &path) {
        // A folder not made yet is made, so that the user can put files in it.
        if (!QFileInfo::exists(path))
            QDir().mkpath(path);
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    menu->addAction(tr("Open the DAT folder"), [open] { open(dat_folder()); });
    menu->addAction(tr("Open the data folder"), [open] { open(data_folder()); });
    const QString log = job_log_file();
    menu->addAction(tr("Open the job log"), [log] { QDesktopServices::openUrl(QUrl::fromLocalFile(log)); })
        ->setEnabled(QFileInfo::exists(log));
    if (addToMenu) {
        menu->addSeparator();
        addToMenu(menu);
    }
    return menu;
}

void Console::appendMessage(const QString &text)
{
    // Said once, in a line of its own, which the log then no longer tries.
    const QString trouble = log_line(text);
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
    if (!trouble.isEmpty())
        appendMessage(trouble);
}
