// Collects what a worker thread emits, in order, from whichever thread emits it.
#pragma once

#include <QObject>
#include <QStringList>
#include <QThread>

#include "tests/support/qt_print.h"

#include <mutex>
#include <utility>
#include <vector>

struct WorkerLog {
    std::mutex mutex;
    QStringList lines;
    std::vector<std::pair<int, int>> progress;
    std::vector<int> errors;
    QStringList sequence; // "log", "progress i/m", "error e" in order

    template <typename Worker>
    void attach(Worker &worker)
    {
        QObject::connect(&worker, &Worker::log, &worker, [this](const QString &line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines << line;
            sequence << "log";
        }, Qt::DirectConnection);
        QObject::connect(&worker, &Worker::set_progress, &worker, [this](int ile, int max) {
            std::lock_guard<std::mutex> lock(mutex);
            progress.push_back({ile, max});
            sequence << QString("progress %1/%2").arg(ile).arg(max);
        }, Qt::DirectConnection);
        QObject::connect(&worker, &Worker::error, &worker, [this](int err) {
            std::lock_guard<std::mutex> lock(mutex);
            errors.push_back(err);
            sequence << QString("error %1").arg(err);
        }, Qt::DirectConnection);
    }

    // Waits for the worker's run to end. Taking the lock its slots wrote under
    // also shows ThreadSanitizer that the run happened before what the test
    // reads next: QThread::wait synchronises through Qt's own mutex, which an
    // uninstrumented Qt keeps out of its sight.
    bool wait_for(QThread &worker)
    {
        const bool ended = worker.wait(60000);
        std::lock_guard<std::mutex> lock(mutex);
        return ended;
    }

    // Every run ends with progress 1/1 and then exactly one result.
    QStringList last_two() const { return sequence.mid(sequence.size() - 2); }
};
