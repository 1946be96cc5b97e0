/*
 * Runs short mapper scripts through the fixture's run() and checks how a stage ends: its result,
 * its log lines and how far the job's position moved. A script is first loaded, which also
 * executes its top-level code; then the start line is logged and the entry function for the job's
 * kind is called. The finish line follows only when that function returned and the whole job was
 * moved. Log lines pile up over runs, so tests that run several scripts clear them in between.
 */
#include "tests/script/script_fixture.h"

TEST_F(ScriptTest, StageLinesForEachKind)
{
    // Both sizes passed to the entry function are the same here, because run() gives the ROM and
    // the save one size. The engine's typeof says "userdata" for the handle, although the natives'
    // own error message calls it a userpointer.
    const struct {
        JobKind kind;
        const char *source;
        QStringList lines;
    } cases[] = {
        {JobKind::RomDump, "function cpu_dump(d, rom, size) { print(rom + \"/\" + size); cpu_read(d, 0, rom); }",
         {"Start dump rom...", "65536/65536", "Dump rom finish."}},
        {JobKind::SaveRead, "function save_dump(d, ram, size) { print(typeof d); ram_read(d, 0x700000, ram); }",
         {"Start dump save...", "userdata", "Dump save finish."}},
    };
    for (const auto &c : cases) {
        lines.clear();
        EXPECT_TRUE(run(c.source, c.kind));
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(job.position, 0x10000);
    }
}

// A run that does not reach the end of its entry function, or that moves less
// than the job asks, is no complete run: the stage fails, with the engine's
// report or a line of its own, and never logs the finish line. Only a missing
// entry function is said to be missing.
TEST_F(ScriptTest, AnEntryFunctionThatFailsOrIsMissingFailsTheStage)
{
    const struct {
        const char *what;
        JobKind kind;
        const char *source;
        const char *said; // in the log
    } cases[] = {
        {"two parameters where three are passed", JobKind::RomDump, "function cpu_dump(d, a) {}",
         "wrong number of parameters"},
        {"an error raised", JobKind::RomDump, "function cpu_dump(d, a, b) { throw \"boom\"; }", "boom"},
        {"a native refusing its arguments", JobKind::SaveRead, "function save_dump(d, a, b) { ram_read(d, 0); }",
         "argument number error"},
        {"no entry function", JobKind::SaveWrite, "function cpu_dump(d, a, b) {}",
         "The mapper script has no save_write function."},
        {"a dump that returns early", JobKind::RomDump, "function cpu_dump(d, a, b) { cpu_read(d, 0, 0x400); }",
         "The mapper script moved 1024 of 65536 bytes."},
        {"a save read that returns early", JobKind::SaveRead, "function save_dump(d, a, b) {}",
         "The mapper script moved 0 of 65536 bytes."},
        {"a save write that returns early", JobKind::SaveWrite,
         "function save_write(d, a, b) { ram_write(d, 0x700000, 0x8000); }",
         "The mapper script moved 32768 of 65536 bytes."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        lines.clear();
        EXPECT_FALSE(run(c.source, c.kind));
        // The log is joined because the expected text may be only a part of a longer report.
        EXPECT_TRUE(lines.join('\n').contains(c.said)) << qPrintable(lines.join('\n'));
        EXPECT_FALSE(lines.last().endsWith("finish."));
        // Exactly one such line when the entry function is missing, none in the other cases, where
        // a function was found but failed or stopped early.
        EXPECT_EQ(lines.filter("has no").size(), QString(c.said).contains("has no") ? 1 : 0)
            << qPrintable(lines.join('\n'));
    }
}

TEST_F(ScriptTest, ScriptsThatDoNotLoadFailTheStage)
{
    // The missing parenthesis is a compile error, whose report names the script's path before the
    // general line.
    EXPECT_FALSE(run("function cpu_dump(d, a, b) { print(\"x\" }"));
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.first().contains(job.script_path)) << lines.first().toStdString();
    EXPECT_EQ(lines.last(), "dump core script error\n");
    EXPECT_FALSE(lines.contains("Start dump rom..."));

    lines.clear();
    // This one compiles and fails only when its top-level code runs, which still counts as a
    // failed load.
    EXPECT_FALSE(run("undefined_function();"));
    EXPECT_EQ(lines.last(), "dump core script error\n");

    lines.clear();
    job.script_path = dir.filePath("missing.nut");
    job.kind = JobKind::RomDump;
    // Called directly, since run() would write the script file first.
    EXPECT_FALSE(run_job_script(job));
    EXPECT_EQ(lines, QStringList{"dump core script error\n"});
}

TEST_F(ScriptTest, UnknownKindOpensNoEngine)
{
    EXPECT_FALSE(run("print(\"never\");", JobKind::FlashWrite));
    // The exact list also shows that the script's top-level print did not run.
    EXPECT_EQ(lines, QStringList{"Unknow operate!"});
}

TEST_F(ScriptTest, PrintIsOneLineCutTo1023Characters)
{
    // The print is at the top level, so it comes before the start line and is lines[0]. With a
    // size of 0 the empty entry function has moved all it should, and the stage succeeds.
    ASSERT_TRUE(run("local s = \"\"; for (local i = 0; i < 2000; i++) s += \"x\"; print(s);"
                    "function cpu_dump(d, a, b) {}",
                    JobKind::RomDump, 0));
    ASSERT_GE(lines.size(), 1);
    EXPECT_EQ(lines[0], QString(1023, 'x'));
}
