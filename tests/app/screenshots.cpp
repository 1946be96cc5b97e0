// Saves the README's pictures into the folder given as the first argument:
// the operations tab after Info (main-window.png) and after a dump
// (dump.png), the console's menu after it (console-menu.png), the Update tab
// after an update (update-tab.png) and the About tab (about-tab.png), against the simulated device holding a demo cartridge
// that a DAT file in the run's own data folder knows.
//   xvfb-run -a -s "-screen 0 1280x800x24" build/tests/app/app_screenshots docs
#include "app/firmware_update_tab.h"
#include "app/main_tab.h"
#include "app/tab_dialog.h"
#include "common/crc32.h"
#include "devlink/devlink.h"
#include "devsim/devsim.h"
#include "jobs/dat_files.h"
#include "tests/support/ui_helpers.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    // The data folder (saves, DAT files, the job log) is the run's own.
    const QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("fusion"));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    devsim::InProcessBackend backend;
    devsim::RomSpec recipe;
    recipe.title = "SFC DRIVER DEMO";
    recipe.sram_size = 0x2000;
    devsim::DeviceConfig config;
    config.rom = devsim::build_rom(recipe);
    config.sram.assign(0x2000, 0);
    config.reset_ms = 0;
    backend.add_device('D', config, "SFC-DEVSIM");

    // A DAT file that knows the demo cartridge, as a user keeps one.
    const QByteArray rom(reinterpret_cast<const char *>(config.rom.data()), int(config.rom.size()));
    QDir().mkpath(dat_folder());
    QFile dat(dat_folder() + "/demo.dat");
    if (!dat.open(QIODevice::WriteOnly))
        return 1;
    dat.write(QString("<datafile><header><name>Demo Set</name></header><game name=\"SFC Driver Demo (World)\">"
                      "<rom name=\"SFC Driver Demo (World).sfc\" size=\"%1\" crc=\"%2\" sha1=\"%3\"/></game>"
                      "</datafile>")
                  .arg(rom.size())
                  .arg(crc32_buffer(config.rom.data(), config.rom.size()), 8, 16, QLatin1Char('0'))
                  .arg(QString(QCryptographicHash::hash(rom, QCryptographicHash::Sha1).toHex()))
                  .toUtf8());
    dat.close();

    TabDialog dialog;
    dialog.setWindowFlags(Qt::Window);
    dialog.resize(760, 640);
    dialog.show();
    auto *main = static_cast<MainTab *>(dialog.tabWidget->widget(0));
    auto *update = static_cast<FirmwareUpdateTab *>(dialog.tabWidget->widget(1));
    const auto shot = [&](int tab, const char *name) {
        dialog.tabWidget->setCurrentIndex(tab);
        QApplication::processEvents();
        return dialog.grab().save(folder + "/" + name);
    };
    const auto finished = [](Console *console, int from) {
        return wait_for([=] { return console_lines(console, from).rules > 0; });
    };

    main->infoButton->click();
    bool saved = shot(0, "main-window.png");

    QTemporaryDir dir;
    FileDialogAnswer answer(dir.filePath("demo.sfc"));
    const int from = console_line_count(main->console);
    main->dumpButton->click();
    saved = finished(main->console, from) && shot(0, "dump.png") && saved;

    // The console's menu after the dump, as a right-click opens it: a window
    // of its own, so the screen is taken where it and the tab lie.
    {
        const QPoint at(main->console->viewport()->width() - 300, 10);
        QMenu *menu = main->console->contextMenu(at);
        menu->popup(main->console->viewport()->mapToGlobal(at));
        QApplication::processEvents();
        wait_for([&] { return menu->isVisible(); });
        QApplication::processEvents();
        const QRect area = dialog.frameGeometry().united(menu->geometry());
        saved = QGuiApplication::primaryScreen()
                    ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                    .save(folder + "/console-menu.png") &&
                saved;
        menu->close();
        delete menu;
    }

    update->updateButton->click();
    saved = finished(update->console, 0) && shot(1, "update-tab.png") && saved;
    saved = shot(2, "about-tab.png") && saved;
    return saved ? 0 : 1;
}
