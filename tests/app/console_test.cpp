#include "app/console.h"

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
