// The read-only log console of the operations and update tabs.
#pragma once

#include <QTextEdit>

#include <functional>

class QMenu;

class Console : public QTextEdit {
public:
    explicit Console(QWidget *parent = nullptr);

    // Appends one entry and brings the end into view, dropping any selection.
    // Entries are text, shown as they are, whatever they hold; only the
    // separator that ends a report or a job (console_rule) draws a rule.
    void appendMessage(const QString &text);

    // Entries of the tab's own for the console's menu, after the standard ones.
    std::function<void(QMenu *)> addToMenu;
    // The menu a right-click at `at` opens: the standard entries, the folders
    // a user looks for after a job, and the tab's own. The caller owns it.
    QMenu *contextMenu(const QPoint &at);
};
