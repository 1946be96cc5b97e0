// Mapper scripts that misbehave, run by the Dump button like any other: what
// the user sees of each and what is left on disk. This binary has a mapper/
// folder of its own beside it, which holds only what the tests write into it:
// each test puts its script in the HOMEBREW slot.
#include "tests/e2e/end_to_end.h"

#include <QCoreApplication>
#include <QDir>

namespace {

struct Scripts : EndToEnd {
    QByteArray rom;
    QString name = file("game.sfc");
    const QByteArray own = "the user's own dump";

    void SetUp() override
    {
        EndToEnd::SetUp();
        devsim::RomSpec recipe;
        recipe.rom_size = 0x20000;
        cartridge(recipe, QByteArray());
        rom = contents(file("cart.sfc"));
        ASSERT_TRUE(write_file(name, own));
        choose(main->settings->mmcTypeBox, "HOMEBREW");
        MOUNT_OR_SKIP(volume, {"--rom=" + volume.path("cart.sfc")});
    }

    // Puts the script where the request handler looks for a HOMEBREW cartridge's.
    static void install(const char *script)
    {
        const QString folder = QCoreApplication::applicationDirPath() + "/mapper";
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(write_file(folder + "/sfc_homebrew.nut", script));
    }
};

} // namespace

TEST_F(Scripts, RaisesBeforeTheDumpStarts)
{
    install("throw \"this mapper is broken\";\n");
    const QStringList lines = run_job(main->dumpButton, name);
    EXPECT_TRUE(lines.contains("AN ERROR HAS OCCURED [this mapper is broken]")) << qPrintable(lines.join('\n'));
    EXPECT_EQ(lines.mid(lines.size() - 2), QStringList({"dump core script error", ">Operation failure."}));
    expect_idle();
    EXPECT_TRUE(contents(name) == own);
}

// An error inside the entry function ends the job as a failure: the image is
// incomplete, so no file is written and the user's own file stays.
TEST_F(Scripts, RaisesInTheMiddleOfTheDump)
{
    install("function cpu_dump(d, rom_size, size)\n"
            "{\n"
            "    cpu_read(d, 0x808000, 0x8000);\n"
            "    throw \"bank 81 unreadable\";\n"
            "}\n");
    const QStringList lines = run_job(main->dumpButton, name);
    const int error = lines.indexOf("AN ERROR HAS OCCURED [bank 81 unreadable]");
    EXPECT_GT(error, lines.indexOf("Start dump rom...")) << qPrintable(lines.join('\n'));
    EXPECT_FALSE(lines.contains("Dump rom finish."));
    EXPECT_EQ(lines.last(), ">Operation failure.");
    expect_idle();
    EXPECT_TRUE(contents(name) == own);
}

TEST_F(Scripts, ReadsOnPastTheJobSize)
{
    install("function cpu_dump(d, rom_size, size)\n"
            "{\n"
            "    while (true)\n"
            "        cpu_read(d, 0x808000, 0x8000);\n"
            "}\n");
    EXPECT_EQ(run_job(main->dumpButton, name),
              QStringList({"Reading data from ROM to file:", name, "Start dump rom...",
                           "Script transfer of 32768 bytes at buffer offset 131072 is outside the job buffer of "
                           "131072 bytes.",
                           ">Operation failure."}));
    expect_idle();
    EXPECT_TRUE(contents(name) == own);
}

// A script that catches the refusal and reads on: the refusal still ends it.
TEST_F(Scripts, IgnoresTheRefusalAndReadsOn)
{
    install("function cpu_dump(d, rom_size, size)\n"
            "{\n"
            "    while (true)\n"
            "        try { cpu_read(d, 0x808000, 0x8000); } catch (e) {}\n"
            "}\n");
    const QStringList lines = run_job(main->dumpButton, name);
    EXPECT_EQ(lines.mid(lines.size() - 2),
              QStringList({"Script transfer of 32768 bytes at buffer offset 131072 is outside the job buffer of "
                           "131072 bytes.",
                           ">Operation failure."}));
    expect_idle();
    EXPECT_TRUE(contents(name) == own);
}

// Each print is one console line of at most 1023 bytes, whatever the script hands it.
TEST_F(Scripts, PrintsHugeStrings)
{
    install("function cpu_dump(d, rom_size, size)\n"
            "{\n"
            "    local s = \"x\";\n"
            "    for (local i = 0; i < 24; ++i)\n"
            "        s += s;\n"
            "    print(s);\n"
            "    print(\"\\xff\\xfe\" + s);\n"
            "    for (local o = 0; o < rom_size; o += 0x8000)\n"
            "        cpu_read(d, ((0x80 + (o >> 15)) << 16) | 0x8000, 0x8000);\n"
            "}\n");
    const QString xs(1021, 'x');
    EXPECT_EQ(run_job(main->dumpButton, name),
              QStringList({"Reading data from ROM to file:", name, "Start dump rom...", "xx" + xs,
                           QString(2, QChar::ReplacementCharacter) + xs, "Dump rom finish.", checksum_line(rom),
                           "Save file success." + name, crc_line(rom), ">Success!"}));
    expect_idle();
    EXPECT_TRUE(contents(name) == rom);
}
