#include "tests/script/script_fixture.h"

// Each case calls one native from cpu_dump inside try/catch and prints what it
// saw. The job is as large as what the call moves, so that the stage is complete.
TEST_F(ScriptTest, NativeArgumentChecksAndClamps)
{
    const struct {
        const char *call;
        const char *printed; // "" when the call succeeds
        int position;
    } cases[] = {
        {"cpu_read(d, 0x8000)", "argument number error", 0},
        {"cpu_read(d, 0x8000, 1024.0)", "argument type error", 0},
        {"cpu_read(d, \"a\", 16)", "argument type error", 0},
        {"cpu_read(5, 0x8000, 1024)", "1st argument must be d (userpointer)", 0},
        {"cpu_read(5, 0x8000, 1.5)", "argument type error", 0}, // the type check comes first
        {"ram_read(d, 0)", "argument number error", 0},
        {"ram_write(null, 0, 16)", "1st argument must be d (userpointer)", 0},
        {"cpu_read(d, 0x8000, 16)", "", 16},
        {"ram_write(d, 0x1006000, 0x10000)", "", 0}, // 24-bit address, 16-bit length: nothing sent
        {"cpu_write(d, 0x2000)", "argument number error", 0},
        {"cpu_write(d, 0x2000, 1, 0x2001, 2.5)", "argument type error", 0},
        {"cpu_write(d, 0x2000, 0x1FF)", "", 0},
    };
    for (const auto &c : cases) {
        lines.clear();
        fake.mailbox_writes.clear();
        const QString source = QString("function cpu_dump(d, a, b) { try { %1; print(\"ok\"); } "
                                       "catch (e) { print(e); } }")
                                   .arg(c.call);
        ASSERT_TRUE(run(source, JobKind::RomDump, c.position)) << c.call;
        EXPECT_EQ(script_lines(), QStringList{*c.printed ? c.printed : "ok"}) << c.call;
        EXPECT_EQ(job.position, c.position) << c.call;
        EXPECT_TRUE(job.transfer_failure.isEmpty()) << c.call;
        if (*c.printed) {
            EXPECT_TRUE(fake.mailbox_writes.empty()) << c.call << ": nothing may reach the device";
        }
    }
}

TEST_F(ScriptTest, ReadsLandAtTheCursorAndReportProgress)
{
    ASSERT_TRUE(run("function cpu_dump(d, a, b) { cpu_read(d, 0x8000, 0x400); cpu_read(d, 0xC00000, 0x800); }",
                    JobKind::RomDump, 0xC00));
    EXPECT_EQ(job.position, 0xC00);
    const std::vector<uint8_t> &rom = *fake.lookup("D:\\DUMP.ROM");
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 0x400, rom.begin() + 0x8000));
    EXPECT_TRUE(std::equal(buffer.begin() + 0x400, buffer.begin() + 0xC00, rom.begin() + 0x400000));
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0x400, 0xC00}, {0xC00, 0xC00}}));

    // Save reads report against ram_size and go through the reply file.
    progress.clear();
    ASSERT_TRUE(run("function save_dump(d, a, b) { ram_read(d, 0x700000, 0x800); }", JobKind::SaveRead, 0x800));
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0x800, 0x800}}));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 0x800, rom.begin() + 0x700000));
}

TEST_F(ScriptTest, LongReadsAreCutTo12MiB)
{
    fake.lookup("D:\\DUMP.ROM")->resize(0xC00000);
    ASSERT_TRUE(run("function cpu_dump(d, a, b) { cpu_read(d, 0, 0xC00001); }", JobKind::RomDump, 0xC00000));
    EXPECT_EQ(job.position, 0xC00000);
    EXPECT_EQ(fake.reads.back().count, 0xC00000u);
}

TEST_F(ScriptTest, CpuWriteSendsEachPairAsOneByte)
{
    const struct {
        const char *args;
        std::vector<std::pair<uint32_t, uint8_t>> writes;
    } cases[] = {
        {"0x2000, 0x1FF", {{0x2000, 0xFF}}},
        {"0x2000, 1, 0x2001, 2, 0x2002", {{0x2000, 1}, {0x2001, 2}}},
        {"1,1, 2,2, 3,3, 4,4, 5,5, 6,6, 7,7, 8,8, 9,9, 10,10, 11,11, 12,12",
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}}},
    };
    for (const auto &c : cases) {
        fake.mailbox_writes.clear();
        ASSERT_TRUE(run(QString("function cpu_dump(d, a, b) { cpu_write(d, %1); }").arg(c.args), JobKind::RomDump, 0));
        ASSERT_EQ(fake.mailbox_writes.size(), c.writes.size()) << c.args;
        for (size_t i = 0; i < c.writes.size(); ++i) {
            const std::vector<uint8_t> &s = fake.mailbox_writes[i];
            ASSERT_EQ(s.size(), 512u);
            EXPECT_EQ(uint32_t(s[3] | s[4] << 8 | s[5] << 16), c.writes[i].first) << c.args;
            EXPECT_EQ(s[7], c.writes[i].second) << c.args;
        }
    }
}

TEST_F(ScriptTest, RamWriteSendsFromTheCursorAndAlwaysAdvances)
{
    ASSERT_TRUE(run("function save_write(d, a, b) { ram_write(d, 0x700000, 0x200); ram_write(d, 0x700200, 0x200); }",
                    JobKind::SaveWrite, 0x400));
    EXPECT_EQ(job.position, 0x400);
    ASSERT_EQ(fake.mailbox_writes.size(), 2u);
    EXPECT_EQ(fake.mailbox_writes[1][4] | fake.mailbox_writes[1][5] << 8 | fake.mailbox_writes[1][6] << 16, 0x700200);
}

// A transfer that fails, a cancel, or a transfer outside the buffer stops the
// script, records one reason and silences the engine's own report of the stop.
TEST_F(ScriptTest, FailedTransfersAreRecordedAndStopTheScript)
{
    const struct {
        const char *what;
        const char *body;
        JobKind kind;
        std::function<void(ScriptTest &)> arrange;
        const char *reason;
    } cases[] = {
        // Gone as the second read's command (for the other half of the bus) is taken.
        {"device gone mid-read", "cpu_read(d, 0, 0x400); cpu_read(d, 0x800400, 0x400);", JobKind::RomDump,
         [](ScriptTest &t) { t.fake.on_command = [](FakeBackend &f, const std::vector<uint8_t> &) {
             if (f.mailbox_writes.size() == 2) f.drives.erase('D'); }; },
         "Cartridge read at 0x800400 delivered 0 of 1024 bytes."},
        {"short save read", "ram_read(d, 0x700000, 0x800);", JobKind::SaveRead,
         [](ScriptTest &t) { t.fake.lookup("D:\\N-DRIVER.DMP")->resize(0x200); },
         "SRAM read at 0x700000 delivered 512 of 2048 bytes."},
        {"stale save read", "ram_read(d, 0x700000, 0x800);", JobKind::SaveRead,
         [](ScriptTest &t) { t.fake.answer_ram_reads = false; },
         "SRAM read at 0x700000 got a reply that cannot be told from the one before: the device may not have "
         "answered."},
        {"failing save write", "ram_write(d, 0x700000, 0x100);", JobKind::SaveWrite,
         [](ScriptTest &t) { t.fake.fail_writes = true; },
         "SRAM write at 0x700000 failed: nothing was written to the cartridge."},
        {"save write cut short", "ram_write(d, 0x700000, 0x400); ram_write(d, 0x700400, 0x400);", JobKind::SaveWrite,
         [](ScriptTest &t) { t.fake.on_command = [](FakeBackend &f, const std::vector<uint8_t> &) { f.write_cut = 1024; }; },
         "SRAM write stopped at save offset 0x600 (bus address 0x700600): the cartridge's save is now partly written."},
        {"failing bus write", "cpu_write(d, 0x4804, 1);", JobKind::RomDump,
         [](ScriptTest &t) { t.fake.fail_writes = true; }, "Cartridge write at 0x004804 failed."},
        {"read past the buffer", "cpu_read(d, 0, 0x10000); cpu_read(d, 0, 0x400);", JobKind::RomDump,
         [](ScriptTest &) {}, "Script transfer of 1024 bytes at buffer offset 65536 is outside the job buffer of 65536 bytes."},
        {"negative length", "cpu_read(d, 0, -1);", JobKind::RomDump, [](ScriptTest &) {},
         "Script transfer of -1 bytes at buffer offset 0 is outside the job buffer of 65536 bytes."},
        {"cancelled", "cpu_read(d, 0, 0x400);", JobKind::RomDump,
         [](ScriptTest &t) { t.job.cancel_requested = true; }, "Canceled by user."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        lines.clear();
        fake.on_command = nullptr;
        fake.fail_writes = false;
        fake.write_cut = 0;
        fake.answer_ram_reads = true;
        fake.add_device('D');
        job.cancel_requested = false;
        c.arrange(*this);
        const char *entry = c.kind == JobKind::SaveRead ? "save_dump" : c.kind == JobKind::SaveWrite ? "save_write" : "cpu_dump";
        // A caught stop does not let the script go on: nothing else reaches the device or the log.
        EXPECT_FALSE(run(QString("function %1(d, a, b) { try { %2 } catch (e) {} ram_read(d, 0, 16); print(\"after\"); }")
                             .arg(entry, c.body), c.kind));
        EXPECT_EQ(job.transfer_failure, c.reason);
        EXPECT_FALSE(lines.join('\n').contains("after"));
        EXPECT_FALSE(lines.join('\n').contains("ERROR"));
    }
}

// A script that catches every stop and goes on reading still ends, whether it
// loops in its entry function or in its top-level code; so does one that loops
// without a transfer, which no native ever sees. Cancel is pressed once the
// script is under way: at its first command, or at a line it prints.
TEST_F(ScriptTest, ACancelEndsTheScriptWhereverItLoops)
{
    const QString entry = "function cpu_dump(d, a, b) { while (true) try { cpu_read(d, 0, 0x400); } catch (e) {} }";
    // No handle up there, but cpu_write does not look at it.
    const struct {
        const char *what;
        QString script;
        // The complete log. Top-level code runs before the stage logs its start line, so a script
        // stopped there leaves that line out.
        QStringList lines;
    } cases[] = {
        {"catching reads", entry, {"Start dump rom..."}},
        {"catching writes at the top level", "while (true) try { cpu_write(null, 0x4804, 1); } catch (e) {}\n" + entry,
         {}},
        {"no transfer at all", "function cpu_dump(d, a, b) {\n  print(\"spinning\");\n  local n = 0;\n"
                               "  while (true) {\n    n++;\n  }\n}",
         {"Start dump rom...", "spinning"}},
        {"no transfer, at the top level", "print(\"spinning\");\nlocal n = 0;\nwhile (true) {\n  n++;\n}", {"spinning"}},
    };
    const auto cancel = [this] { job.cancel_requested = true; };
    fake.on_command = [&](FakeBackend &, const std::vector<uint8_t> &) { cancel(); };
    // Without a receiver object the lambda runs directly in the emitting call, so the flag is set
    // before that call goes on.
    const QMetaObject::Connection printed = QObject::connect(&job, &JobRecord::log, [&](const QString &line) {
        if (line == "spinning")
            cancel();
    });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        lines.clear();
        job.cancel_requested = false;
        // A stop that failed to take hold would show as a hang here, because none of the scripts
        // ends by itself.
        EXPECT_FALSE(run(c.script));
        EXPECT_EQ(job.transfer_failure, "Canceled by user.");
        EXPECT_EQ(lines, c.lines);
    }
    // This lambda and the one in on_command refer to locals of the test, while job and fake live
    // on in the fixture.
    QObject::disconnect(printed);
    fake.on_command = nullptr;
    job.cancel_requested = false;
}
