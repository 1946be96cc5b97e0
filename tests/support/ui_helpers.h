// Driving the widgets as a user does: console lines, file dialogs, waiting.
#pragma once

#include "app/console.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <functional>

// The console's paragraphs from block `from` on, and how many of them draw a rule.
struct Lines {
    QStringList texts;
    int rules = 0;
};

inline Lines console_lines(const Console *console, int from = 0)
{
    Lines out;
    for (QTextBlock b = console->document()->findBlockByNumber(from); b.isValid(); b = b.next()) {
        out.texts << b.text();
        out.rules += b.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
    }
    return out;
}

inline int console_line_count(const Console *console)
{
    return console->document()->blockCount();
}

// Runs the event loop until the condition holds; false after the time limit.
inline bool wait_for(const std::function<bool()> &condition, int limit_ms = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > limit_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Answers every file dialog shown while it lives: picks `name`, or cancels
// the dialog when the name is empty.
class FileDialogAnswer {
public:
    explicit FileDialogAnswer(const QString &name)
    {
        QObject::connect(&poll, &QTimer::timeout, [this, name] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            shown = true;
            offered_folder = dialog->directory().absolutePath();
            if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                offered_name = edit->text();
            if (name.isEmpty()) {
                dialog->reject();
            } else {
                // Typed into the name field, as a user does (selectFile leaves a
                // focused field alone).
                if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    edit->setText(name);
                static_cast<QDialog *>(dialog)->accept(); // as the dialog's own button does
            }
        });
        poll.start(10);
    }

    bool shown = false;
    // What the dialog offered: the folder it opened in and the name in its name field.
    QString offered_folder, offered_name;

private:
    QTimer poll;
};

// Answers every message box shown while it lives with `button`, keeping its text.
class MessageBoxAnswer {
public:
    explicit MessageBoxAnswer(QMessageBox::StandardButton button)
    {
        QObject::connect(&poll, &QTimer::timeout, [this, button] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts << box->text();
            box->button(button)->click();
        });
        poll.start(10);
    }

    QStringList texts; // of the boxes shown

private:
    QTimer poll;
};

// Answers every list of choices shown while it lives with the one at `index`,
// or cancels it when the index is negative; keeps what it offered.
class ChoiceAnswer {
public:
    explicit ChoiceAnswer(int index)
    {
        QObject::connect(&poll, &QTimer::timeout, [this, index] {
            auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            offered = dialog->comboBoxItems();
            if (index < 0 || index >= offered.size()) {
                dialog->reject();
                return;
            }
            dialog->setTextValue(offered[index]);
            dialog->accept();
        });
        poll.start(10);
    }

    QStringList offered;

private:
    QTimer poll;
};
