#include "script_fixture.h"

TEST_F(ScriptTest, StageLinesForEachKind)
{
    const struct {
        int kind;
        const char *source;
        QStringList lines;
    } cases[] = {
        {JobRecord::RomDump, "function cpu_dump(d, rom, size) { print(rom + \"/\" + size); }",
         {"Start dump rom...", "65536/65536", "Dump rom finish."}},
        {JobRecord::SaveRead, "function save_dump(d, ram, size) { print(typeof d); }",
         {"Start dump save...", "userdata", "Dump save finish."}},
        // No save_write: nothing is sent, and the stage still succeeds.
        {JobRecord::SaveWrite, "function cpu_dump(d, a, b) {}", {"Start write save...", "Write save finish."}},
    };
    for (const auto &c : cases) {
        lines.clear();
        EXPECT_TRUE(run(c.source, c.kind));
        EXPECT_EQ(lines, c.lines);
        EXPECT_TRUE(fake.mailbox_writes.empty());
    }
}

TEST_F(ScriptTest, ErrorsInsideTheEntryFunctionReachTheLogButDoNotFailTheStage)
{
    // Two parameters where three are passed: the engine rejects the call.
    EXPECT_TRUE(run("function cpu_dump(d, a) {}"));
    EXPECT_TRUE(lines.join('\n').contains("wrong number of parameters"));
    EXPECT_EQ(lines.last(), "Dump rom finish.");

    lines.clear();
    EXPECT_TRUE(run("function cpu_dump(d, a, b) { throw \"boom\"; }"));
    EXPECT_TRUE(lines.join('\n').contains("boom"));
    EXPECT_TRUE(lines.join('\n').contains("CALLSTACK"));
}

TEST_F(ScriptTest, ScriptsThatDoNotLoadFailTheStage)
{
    EXPECT_FALSE(run("function cpu_dump(d, a, b) { print(\"x\" }"));
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.first().contains(job.script_path)) << lines.first().toStdString();
    EXPECT_EQ(lines.last(), "dump core script error\n");
    EXPECT_FALSE(lines.contains("Start dump rom..."));

    lines.clear();
    EXPECT_FALSE(run("undefined_function();"));
    EXPECT_EQ(lines.last(), "dump core script error\n");

    lines.clear();
    job.script_path = dir.filePath("missing.nut");
    job.kind = JobRecord::RomDump;
    EXPECT_FALSE(run_job_script(job));
    EXPECT_EQ(lines, QStringList{"dump core script error\n"});
}

TEST_F(ScriptTest, UnknownKindOpensNoEngine)
{
    EXPECT_FALSE(run("print(\"never\");", JobRecord::FlashWrite));
    EXPECT_EQ(lines, QStringList{"Unknow operate!"});
}

TEST_F(ScriptTest, PrintIsOneLineCutTo1023Characters)
{
    ASSERT_TRUE(run("local s = \"\"; for (local i = 0; i < 2000; i++) s += \"x\"; print(s);"
                    "function cpu_dump(d, a, b) {}"));
    ASSERT_GE(lines.size(), 1);
    EXPECT_EQ(lines[0], QString(1023, 'x'));
}
