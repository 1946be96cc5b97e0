// sfc-bench-window: how long the window's event loop stalls while a 12 MiB
// dump runs through the window, at the USB 2.0-like cap. A timer due every
// 5 ms records how late each of its ticks comes; the longest lateness is the
// longest time the window could not have answered the user. bench/run mounts
// the volumes and runs it, off screen; see bench/README.md.
//
//   sfc-bench-window DIR
//       DIR: the benchmark's folder, holding its mounted volumes
#include "bench/cartridges.h"
#include "bench/samples.h"

#include "app/main_tab.h"
#include "app/tab_dialog.h"
#include "cartridge/settings.h"
#include "common/crc32.h"
#include "devlink/devlink.h"
#include "jobs/famicom_thread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <vector>

namespace {

constexpr int runs = 5;
constexpr int tick_ms = 5;
constexpr double pause_goal_ms = 50;

// Answers the save dialog the dump opens with `name`, as a user types it.
void answer_file_dialogs(QTimer &poll, const QString &name)
{
    QObject::connect(&poll, &QTimer::timeout, [name] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            edit->setText(name);
        static_cast<QDialog *>(dialog)->accept();
    });
    poll.start(10);
}

// The worst lateness of the ticks while one dump runs, in ms; < 0 when the dump failed.
double one_dump(MainTab &tab, const QString &output, uint32_t expected_crc)
{
    QFile::remove(output);
    // Counted from the job's start, when the save dialog has closed, to its end.
    std::vector<double> late;
    QElapsedTimer clock;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    qint64 previous = -1;
    bool running = false;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (running && previous >= 0)
            late.push_back(std::max(0.0, (now - previous) / 1e6 - tick_ms));
        previous = now;
    });
    const QMetaObject::Connection started =
        QObject::connect(tab.famicomThread, &QThread::started, &ticks, [&] { running = true; });

    bool finished = false;
    int result = -1;
    QEventLoop loop;
    const QMetaObject::Connection ended =
        QObject::connect(tab.famicomThread, &FamicomThread::error, &loop, [&](int r) {
            running = false;
            result = r;
            finished = true;
            loop.quit();
        });
    clock.start();
    ticks.start(tick_ms);
    // Pressed from the event loop, as a click is: the save dialog runs inside it.
    QTimer::singleShot(0, tab.dumpButton, &QPushButton::click);
    QTimer limit;
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(60000);
    loop.exec();
    ticks.stop();
    QObject::disconnect(started);
    QObject::disconnect(ended);
    tab.famicomThread->wait();

    QFile file(output);
    if (!finished || result != 1 || !file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    if (crc32_buffer(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())) != expected_crc)
        return -1;
    return late.empty() ? 0 : *std::max_element(late.begin(), late.end());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: sfc-bench-window DIR\n";
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // The window's remembered folders and data stay in the benchmark's folder.
    qputenv("XDG_CONFIG_HOME", (dir + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (dir + "/data").toLocal8Bit());
    QApplication app(argc, argv);

    const bench::Cartridge &cart = bench::mbit96;
    device_state.drive_letter = bench::letter_of(cart, bench::capped);
    if (!device_state.drive_letter) {
        std::cerr << "sfc-bench-window: no volume labelled " << bench::volume_label(cart, bench::capped)
                  << " is mounted\n";
        return 1;
    }
    const std::vector<uint8_t> rom = bench::rom_image(cart);
    const uint32_t crc = crc32_buffer(rom.data(), rom.size());

    TabDialog window;
    window.show();
    auto &tab = *static_cast<MainTab *>(window.tabWidget->widget(0));
    Profile profile = tab.settings->profile();
    set_board(profile, int(cart.board));
    set_rom_size(profile, int(cart.rom_size));
    tab.settings->setProfile(profile);
    const QString output = dir + "/window-dump.sfc";
    QTimer dialogs;
    answer_file_dialogs(dialogs, output);

    std::vector<double> worst;
    for (int r = 0; r < runs; ++r) {
        const double pause = one_dump(tab, output, crc);
        if (pause < 0) {
            std::cerr << "sfc-bench-window: the dump through the window failed or saved other bytes\n";
            return 1;
        }
        worst.push_back(pause);
    }
    const bench::Summary s = bench::summarize(worst);
    std::printf("\nThe window during a 12 MiB 96-Mbit dump at the %s, %d dumps: the interface thread's longest "
                "pause %.1f ms (the dumps' longest pauses %.1f-%.1f ms, median %.1f ms; a timer due every %d ms, "
                "from the job's start to its end). Goal %.0f ms: %s.\n",
                bench::capped.name, runs, s.high, s.low, s.high, s.median, tick_ms, pause_goal_ms,
                s.high <= pause_goal_ms ? "met" : "missed");
    return 0;
}
