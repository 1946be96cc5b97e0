// The fixture of the sfc-cli end-to-end tests: sfc-devsim mounted through
// FUSE in the test's own mount namespace, sfc-cli run as a program.
#pragma once

#include "tests/support/reference_crc32.h"
#include "tests/e2e/end_to_end.h"

#include <QCryptographicHash>
#include <QProcess>

struct Outcome {
    int status = -1;
    QStringList out; // standard output's lines
    QString err;
    QByteArray raw; // standard output as it came
};

struct Cli : ::testing::Test {
    fuse_volume::Volume volume;
    QByteArray rom, sram = pattern(0x2000, 7);

    void SetUp() override
    {
        device_state = {};
        // The data folder of the program run, where Write RAM keeps saves and DAT files are read.
        qputenv("XDG_DATA_HOME", volume.path("data").c_str());
    }

    QString file(const char *name) const { return QString::fromStdString(volume.path(name)); }

    // Mounts a LoROM cartridge of 1 Mbit with an 8 KiB save (or the save
    // given, whose size the header then says), with these options too.
    void plug(std::vector<std::string> options = {}, bool bad_checksum = false)
    {
        devsim::RomSpec recipe;
        recipe.title = "CLI CART";
        recipe.rom_size = 0x20000;
        recipe.sram_size = uint32_t(sram.size());
        recipe.bad_checksum = bad_checksum;
        plug(recipe, std::move(options));
    }

    // Mounts the cartridge of that recipe, with the save `sram` holds (whose
    // size the recipe must say).
    void plug(const devsim::RomSpec &recipe, std::vector<std::string> options)
    {
        options.insert(options.begin(), std::string("--board=") + devsim::board_name(recipe.board));
        rom = bytes(devsim::build_rom(recipe));
        ASSERT_TRUE(write_file(file("cart.sfc"), rom));
        options.insert(options.begin(), "--rom=" + volume.path("cart.sfc"));
        if (!sram.isEmpty()) {
            ASSERT_TRUE(write_file(file("cart.srm"), sram));
            options.insert(options.begin(), "--sram=" + volume.path("cart.srm"));
        }
        MOUNT_OR_SKIP(volume, options);
    }

    // Runs sfc-cli; with a shell line instead, that line, where "$0" is sfc-cli.
    static Outcome run(const QStringList &arguments, const std::function<void(QProcess &)> &meanwhile = nullptr,
                       const QString &shell_line = QString())
    {
        QProcess cli;
        if (shell_line.isEmpty())
            cli.start(QStringLiteral(SFC_CLI_PROGRAM), arguments);
        else
            cli.start("/bin/sh", {"-c", shell_line, QStringLiteral(SFC_CLI_PROGRAM)});
        Outcome r;
        if (!cli.waitForStarted())
            return r;
        if (meanwhile)
            meanwhile(cli);
        cli.waitForFinished(60000);
        r.status = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
        r.raw = cli.readAllStandardOutput();
        r.out = QString::fromUtf8(r.raw).split('\n');
        if (r.out.last().isEmpty())
            r.out.removeLast();
        r.err = QString::fromUtf8(cli.readAllStandardError());
        return r;
    }

    // Waits until the running sfc-cli has printed `text` `times` times on `channel`.
    static void wait_for_line(QProcess &cli, const QByteArray &text, int times = 1,
                              QProcess::ProcessChannel channel = QProcess::StandardOutput)
    {
        cli.setReadChannel(channel);
        QByteArray seen;
        while (seen.count(text) < times && cli.state() == QProcess::Running) {
            cli.waitForReadyRead(100);
            seen = cli.peek(1 << 20);
        }
        cli.setReadChannel(QProcess::StandardOutput);
    }
};


// A logiqx DAT named `set` that knows `image` as `game`, its file `file`.
inline QByteArray known_dat(const QByteArray &image, const QString &set, const QString &game, const QString &file)
{
    return QString("<datafile><header><name>%1</name></header><game name=\"%2\">"
                   "<rom name=\"%3\" size=\"%4\" crc=\"%5\" sha1=\"%6\"/></game></datafile>")
        .arg(set, game, file)
        .arg(image.size())
        .arg(reference_crc32(image), 8, 16,
             QLatin1Char('0'))
        .arg(QString(QCryptographicHash::hash(image, QCryptographicHash::Sha1).toHex()))
        .toUtf8();
}
