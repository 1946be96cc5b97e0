// The read-only log console of the operations and update tabs.
#pragma once

#include <QTextEdit>

class Console : public QTextEdit {
public:
    explicit Console(QWidget *parent = nullptr);

    // Appends one entry (HTML when it looks like markup) and brings the end
    // into view, dropping any selection.
    void appendMessage(const QString &text);
};
