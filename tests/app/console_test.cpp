/*
 * Checks a Console widget by appending strings and reading back its scroll bar, cursor and
 * document. The first test leaves the view scrolled up with text selected and appends once more;
 * the second appends text that looks like markup, reads the blocks through console_lines and then
 * walks their formats.
 */
#include "app/console.h"
#include "tests/support/ui_helpers.h"
#include "tests/support/qt_print.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

TEST(Console, NewMessageScrollsToTheEndAndDropsTheSelection)
{
    Console console;
    console.resize(400, 120);
    console.show();
    for (int i = 0; i < 100; ++i)
        console.appendMessage(QString("line %1").arg(i));

    // The user scrolls to the top and selects the first line.
    QTextCursor selection(console.document());
    selection.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    console.setTextCursor(selection);
    QScrollBar *bar = console.verticalScrollBar();
    // Set after setTextCursor, which may scroll the view itself, so that the append starts from a
    // known top position.
    bar->setValue(0);
    ASSERT_GT(bar->maximum(), 0) << "the console must overflow for this test";
    ASSERT_TRUE(console.textCursor().hasSelection());

    console.appendMessage("new");
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(console.viewport()->rect().contains(console.cursorRect()));
    EXPECT_FALSE(console.textCursor().hasSelection());
    EXPECT_TRUE(console.textCursor().atEnd());
    EXPECT_EQ(console.document()->lastBlock().text(), "new");
}

// Entries are text, shown as they are, whatever they hold (a file name, a
// device's label); the separator that ends a job is the one rule.
TEST(Console, EntriesAreTextAndOnlyTheSeparatorIsARule)
{
    Console console;
    const QString names[] = {"x<b>bold&amp;c<hr>.srm", "<i>SFC</i>", "a < b && c > d", "<hr>"};
    for (const QString &name : names)
        console.appendMessage(name);
    // This exact string makes the rule; the bare "<hr>" appended above must stay text, which is
    // why one rule is expected.
    console.appendMessage("<hr><br>");
    console.appendMessage("after the rule");
    console.appendMessage("one\r\ntwo");

    const Lines lines = console_lines(&console);
    EXPECT_EQ(lines.rules, 1);
    QStringList texts;
    for (const QString &t : lines.texts)
        if (!t.trimmed().isEmpty())
            texts << t;
    EXPECT_EQ(texts, (QStringList{names[0], names[1], names[2], names[3], "after the rule", "one", "two"}));
    for (QTextBlock b = console.document()->begin(); b.isValid(); b = b.next()) {
        for (QTextBlock::iterator f = b.begin(); !f.atEnd(); ++f) {
            EXPECT_EQ(f.fragment().charFormat().fontWeight(), QFont::Normal) << qPrintable(b.text());
            EXPECT_FALSE(f.fragment().charFormat().fontItalic()) << qPrintable(b.text());
        }
        // Qt gives a new block the format of the one before it, so the ruler property would carry
        // over to this entry unless it is cleared.
        if (b.text() == "after the rule") {
            EXPECT_FALSE(b.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth));
        }
    }
}
