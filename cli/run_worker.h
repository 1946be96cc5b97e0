// Runs a job or update worker to its end on the command line: its lines on
// standard output, its progress on standard error when that is a terminal.
#pragma once

#include "cli/cli.h"

#include "vocabulary/vocabulary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdio>
#include <functional>

#include <unistd.h>

// A progress line redrawn in place: percentage, and for byte counts the pace
// and the time left. Where standard error is no terminal (--progress), a line
// of its own for each percent.
class ProgressMeter {
public:
    ProgressMeter() : shown_(progress_shown()), terminal_(isatty(STDERR_FILENO)) { clock_.start(); }
    ~ProgressMeter() { end(); }

    void show(int ile, int max)
    {
        const int percent = max > 1 ? int(qint64(ile) * 100 / max) : -1;
        if (!shown_ || percent < 0 || (!terminal_ && percent == percent_))
            return;
        percent_ = percent;
        const double seconds = clock_.elapsed() / 1000.0;
        QString text = QStringLiteral("%1%").arg(percent, 3);
        if (max > 4096 && seconds > 0 && ile > 0) {
            const double rate = ile / seconds;
            // A save moves kilobytes a second: "0.0 MB/s" would say nothing.
            const QString pace = rate < 1e6 ? QStringLiteral("%1 kB/s").arg(int(rate / 1e3 + 0.5))
                                            : QStringLiteral("%1 MB/s").arg(rate / 1e6, 0, 'f', 1);
            text += QStringLiteral("  %1  %2 s left").arg(pace).arg(int((max - ile) / rate + 0.5));
        }
        if (terminal_) {
            std::fprintf(stderr, "\r%-40s", text.toLocal8Bit().constData());
            drawn_ = true;
        } else {
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        }
    }
    // Ends the progress line, so that what follows starts on a line of its own.
    void end()
    {
        if (drawn_)
            std::fputc('\n', stderr);
        drawn_ = false;
    }

private:
    bool shown_, terminal_;
    bool drawn_ = false;
    int percent_ = -1;
    QElapsedTimer clock_;
};

// Starts the worker through `start` (the door: job_request.h) and runs the
// event loop until its result arrives; returns the result code of its error
// signal once its run has ended. A start that refused says why and returns
// false. `last_step`, given the result, says its lines before the result line.
template <typename Worker>
int run_to_end(Worker &worker, const std::function<bool()> &start,
               const std::function<void(int)> &last_step = nullptr)
{
    ProgressMeter meter;
    int result = 0;
    // Delivered to this thread, queued in the order of emission, as to the window.
    QObject here;
    QObject::connect(&worker, &Worker::log, &here, [&](const QString &line) {
        meter.end();
        print_line(line);
    });
    QObject::connect(&worker, &Worker::set_progress, &here, [&](int ile, int max) { meter.show(ile, max); });
    QObject::connect(&worker, &Worker::error, &here, [&](int err) {
        meter.end();
        result = err;
        QCoreApplication::quit();
    });
    if (start())
        QCoreApplication::exec();
    worker.wait();
    if (last_step)
        last_step(result);
    print_line(result_line(result == 1 ? 1 : 0));
    return result;
}
