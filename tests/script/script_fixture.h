// Runs a mapper script of a test's own against the in-memory device.
#pragma once

#include "devlink/devlink.h"
#include "tests/support/fake_backend.h"
#include "tests/support/qt_print.h"
#include "script/script_host.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

struct ScriptTest : ::testing::Test {
    FakeBackend fake;
    QTemporaryDir dir;
    JobRecord job;
    std::vector<uint8_t> buffer;
    QStringList lines;
    std::vector<std::pair<int, int>> progress;

    void SetUp() override
    {
        fake.add_device('D');
        fake.answer_ram_reads = true;
        // The link's state is global and outlives a test, so it is cleared before connecting; the
        // mailbox is emptied afterwards so that tests count only their own commands.
        device_state = {};
        ASSERT_TRUE(connect_device());
        fake.mailbox_writes.clear();
        std::vector<uint8_t> &rom = *fake.lookup("D:\\DUMP.ROM");
        // Mixing in the higher address bytes tells blocks apart: 0x8000 holds 0x80 and 0x400000
        // holds 0x40. Calling add_device('D') again sets it all back to zero.
        for (size_t i = 0; i < rom.size(); ++i)
            rom[i] = uint8_t(i ^ (i >> 8) ^ (i >> 16));
        QObject::connect(&job, &JobRecord::log, [this](const QString &line) { lines << line; });
        QObject::connect(&job, &JobRecord::set_progress, [this](int ile, int max) { progress.push_back({ile, max}); });
    }

    // Writes the script, sizes the job buffer for the kind and runs the stage.
    bool run(const QString &source, JobKind kind = JobKind::RomDump, int size = 0x10000)
    {
        const QString path = dir.filePath("job.nut");
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(source.toUtf8());
        file.close();
        job.kind = kind;
        job.script_path = path;
        job.rom_size = job.ram_size = size;
        // This may move the storage, so job.buffer is taken again on each run.
        buffer.assign(size_t(size), 0);
        job.buffer = buffer.data();
        // Position and failure start afresh, but cancel_requested, lines and progress are left
        // alone: a test can ask for a cancel before the run, and must clear the rest itself.
        job.position = 0;
        job.transfer_failure.clear();
        return run_job_script(job);
    }

    // The job's log without the stage's start and finish lines.
    QStringList script_lines() const
    {
        QStringList out = lines;
        out.removeAll("Start dump rom...");
        out.removeAll("Dump rom finish.");
        return out;
    }
};
