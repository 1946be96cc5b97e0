// End to end: the program's main window in this process on the real Linux
// platform layer, sfc-devsim mounted through FUSE as the device, and the test
// as the user: it clicks the buttons, picks rows in the profile panel, types
// file names into the file dialogs and waits for the rule that ends each job.
#pragma once

#include "app/console.h"
#include "app/firmware_update_tab.h"
#include "app/main_tab.h"
#include "app/tab_dialog.h"
#include "tests/support/reference_crc32.h"
#include "tests/support/ui_helpers.h"
#include "cartridge/settings.h"
#include "devlink/devlink.h"
#include "devsim/boards.h"
#include "devsim/flash.h"
#include "tests/support/fuse_volume.h"
#include "devsim/rom_builder.h"
#include "jobs/data_folder.h"
#include "jobs/famicom_thread.h"
#include "jobs/update_thread.h"
#include "tests/support/qt_print.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QByteArray bytes(const std::vector<uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), int(v.size()));
}

inline bool write_file(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Bytes that differ from offset to offset and from seed to seed.
inline QByteArray pattern(int size, int seed)
{
    QByteArray out(size, 0);
    for (int i = 0; i < size; ++i)
        out[i] = char(i * 7 + (i >> 9) + seed * 31);
    return out;
}

// Answers Yes when a file dialog asks whether to replace an existing file.
class ReplaceAnswer {
public:
    ReplaceAnswer()
    {
        QObject::connect(&poll, &QTimer::timeout, [] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (QAbstractButton *yes = box ? box->button(QMessageBox::Yes) : nullptr)
                yes->click();
        });
        poll.start(10);
    }

private:
    QTimer poll;
};

// Firmware 303 that differs from the built-in firmware in every bank, so an
// update rewrites them all.
inline QByteArray old_firmware()
{
    QByteArray image = bytes(devsim::default_flash_image("SFC_PCB02_FW303"));
    for (int i = 0; i < image.size(); ++i)
        if (i < int(devsim::app_label_offset) || i >= int(devsim::app_label_offset + devsim::label_size))
            image[i] = char(~image[i]);
    return image;
}

struct EndToEnd : ::testing::Test {
    fuse_volume::Volume volume;
    TabDialog window;
    MainTab *main = static_cast<MainTab *>(window.tabWidget->widget(0));
    FirmwareUpdateTab *update = static_cast<FirmwareUpdateTab *>(window.tabWidget->widget(1));

    void SetUp() override
    {
        device_state = {}; // as at program start: no drive remembered
        // The data folder, where Write RAM keeps the saves it replaces.
        qputenv("XDG_DATA_HOME", volume.path("data").c_str());
        // What the DAT folder holds is said by the first Info alone: the
        // tests that check it reset this.
        main->datFilesTold = true;
        window.show();
    }

    // The save the last Write RAM kept before replacing it.
    static QString newest_backup()
    {
        const QString folder = data_folder() + "/saves";
        const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Time);
        return names.isEmpty() ? QString() : folder + "/" + names.first();
    }

    QString file(const char *name) const { return QString::fromStdString(volume.path(name)); }

    // Writes the cartridge's ROM image and SRAM contents where sfc-devsim
    // takes them (cart.sfc, cart.srm) and returns its mount options.
    std::vector<std::string> cartridge(const devsim::RomSpec &recipe, const QByteArray &sram)
    {
        const std::vector<uint8_t> rom = devsim::build_rom(recipe);
        EXPECT_TRUE(write_file(file("cart.sfc"), bytes(rom)));
        EXPECT_TRUE(write_file(file("cart.srm"), sram));
        return {std::string("--board=") + devsim::board_name(recipe.board), "--rom=" + volume.path("cart.sfc"),
                "--sram=" + volume.path("cart.srm")};
    }

    // The console's lines from block `from` on, blank ones left out.
    static QStringList shown(const Console *console, int from)
    {
        QStringList lines;
        for (const QString &line : console_lines(console, from).texts)
            if (!line.trimmed().isEmpty())
                lines << line;
        return lines;
    }

    // Info: what it printed.
    QStringList press_info()
    {
        const int mark = console_line_count(main->console);
        main->infoButton->click();
        return shown(main->console, mark);
    }

    // Dump, Read RAM or Write RAM with `name` typed into the file dialog (and
    // Yes to replacing a file of that name); returns the lines the request and
    // its job printed, once the job has ended.
    QStringList run_job(QPushButton *button, const QString &name)
    {
        const int mark = console_line_count(main->console);
        FileDialogAnswer answer(name);
        ReplaceAnswer replace;
        button->click();
        EXPECT_TRUE(answer.shown) << "no file dialog";
        EXPECT_TRUE(wait_for([&] { return console_lines(main->console, mark).rules > 0; }))
            << "the job did not end";
        EXPECT_TRUE(wait_for([&] { return main->famicomThread->isFinished() && update->updateButton->isEnabled(); }));
        return shown(main->console, mark);
    }

    // Update Firmware: the lines of one run, once it has ended.
    QStringList press_update()
    {
        const int mark = console_line_count(update->console);
        update->updateButton->click();
        EXPECT_TRUE(wait_for([&] { return console_lines(update->console, mark).rules > 0; }))
            << "the update did not end";
        EXPECT_TRUE(wait_for([&] { return update->updateThread->isFinished() && main->infoButton->isEnabled(); }));
        return shown(update->console, mark);
    }

    // Picks a row of a profile list with the keyboard, as a user does.
    static void choose(QComboBox *box, const QString &row)
    {
        ASSERT_GE(box->findText(row), 0) << qPrintable(row);
        box->setFocus();
        auto press = [box](int key) {
            QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(box, &event);
        };
        press(Qt::Key_Home);
        for (int i = 0; i < box->count() && box->currentText() != row; ++i)
            press(Qt::Key_Down);
        ASSERT_EQ(box->currentText(), row);
    }

    // Both tabs at rest: every button usable again, Cancel off, no progress.
    void expect_idle() const
    {
        for (QPushButton *b :
             {main->infoButton, main->dumpButton, main->flashButton, main->readRamButton, main->writeRamButton})
            EXPECT_TRUE(b->isEnabled()) << qPrintable(b->text());
        EXPECT_FALSE(main->cancelButton->isEnabled());
        EXPECT_EQ(main->progress->maximum(), 1);
        EXPECT_EQ(main->progress->value(), 0);
        EXPECT_TRUE(update->updateButton->isEnabled());
        EXPECT_EQ(update->progress->maximum(), 1);
        EXPECT_EQ(update->progress->value(), 0);
    }
};

inline QString crc_line(const QByteArray &data)
{
    return "File CRC: 0x" + QString::number(reference_crc32(data),
                                            16);
}

// The checksum the ROM builder stamped into a cartridge's header, whose ROM
// offset is `header` (LoROM's by default): what the program must find when it
// sums the image, told by the builder's own sum rather than the program's.
inline uint16_t stamped_checksum(const QByteArray &rom, uint32_t header = 0x7FC0)
{
    return uint16_t(uint8_t(rom.at(int(header) + 0x1E)) | uint8_t(rom.at(int(header) + 0x1F)) << 8);
}

inline QString checksum_hex(uint16_t value)
{
    return QString("0x%1").arg(value, 4, 16, QLatin1Char('0'));
}

inline QString checksum_line(const QByteArray &rom, uint32_t header = 0x7FC0)
{
    return "Checksum: OK (" + checksum_hex(stamped_checksum(rom, header)) + ")";
}

// What a Dump that succeeded prints, in order, of a cartridge with a right
// checksum that is in no title table or DAT file.
inline QStringList dumped(const QString &name, const QByteArray &rom, uint32_t header = 0x7FC0)
{
    return {"Reading data from ROM to file:", name, "Start dump rom...", "Dump rom finish.", checksum_line(rom, header),
            "Save file success." + name, crc_line(rom), ">Success!"};
}

// What a Read RAM that succeeded prints.
inline QStringList save_read(const QString &name, const QByteArray &sram)
{
    return {"Reading data from save to file:", name, "Start dump save...", "Dump save finish.",
            "Save file success." + name, crc_line(sram), ">Success!"};
}

// What a Write RAM that succeeded prints: it reads the cartridge's save and
// keeps it in `backup` before writing the file, says what `written` adds
// (save bytes the board could not reach), and, unless the user unticked
// "Verify the data after writing", reads it back after.
inline QStringList save_written(const QString &name, int ram_size, const QString &backup, bool read_back = true,
                                const QStringList &written = {})
{
    QStringList lines = QStringList{"Writing save to cartridge from file:", name, "Read file :" + name,
                                    "Read " + QString::number(ram_size) + " Bytes", "Start dump save...",
                                    "Dump save finish.", "The cartridge's save is backed up in " + backup,
                                    "Start write save...", "Write save finish."} +
                        written;
    if (read_back)
        lines << "Start dump save..." << "Dump save finish." << "The save reads back as written.";
    return lines << ">Success!";
}
