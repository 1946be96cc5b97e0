// An in-memory platform backend that records every call, for device-link tests.
#pragma once

#include "common/little_endian.h"
#include "devlink/devlink.h"
#include "platform/platform.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct FakeDrive {
    bool removable = true;
    std::string label;
    std::map<std::string, std::vector<uint8_t>> files; // by name in the root
};

class FakeBackend : public platform::Backend {
public:
    struct Read {
        std::string path;
        uint64_t offset;
        size_t count;
    };

    std::map<char, FakeDrive> drives;
    std::vector<Read> reads;
    std::vector<std::string> probed_labels;
    char bound = 0; // the letter the device link bound, not enforced here
    std::vector<std::vector<uint8_t>> mailbox_writes; // every CMD.CMD write, in order
    bool fail_writes = false;
    size_t write_cut = 0; // when set, a write takes only this many bytes: the volume went away part way
    // Answer cmd_ram_read as the device does, with the bus bytes at its
    // address (here DUMP.ROM's bytes at the address AND 0x7FFFFF).
    bool answer_ram_reads = false;
    // ... except for this many replies to come, which are not written.
    unsigned stale_replies = 0;
    // Called after each CMD.CMD write, so a test can answer the command.
    std::function<void(FakeBackend &, const std::vector<uint8_t> &)> on_command;

    FakeBackend() { platform::set_backend(this); }
    ~FakeBackend() override { platform::set_backend(nullptr); }

    uint32_t drive_mask() override
    {
        uint32_t mask = 0;
        for (const auto &d : drives)
            mask |= 1u << (d.first - 'A');
        return mask;
    }
    bool is_removable(char letter) override
    {
        const auto it = drives.find(letter);
        return it != drives.end() && it->second.removable;
    }
    std::string volume_label(char letter) override
    {
        probed_labels.push_back(std::string(1, letter));
        const auto it = drives.find(letter);
        return it == drives.end() ? std::string() : it->second.label;
    }
    std::string volume_root(char letter) override { return drives.count(letter) ? platform::device_path(letter, "") : ""; }
    bool bind_volume(char letter) override
    {
        bound = letter && drives.count(letter) ? letter : 0;
        return !letter || bound;
    }
    long read_direct(const std::string &path, uint64_t offset, void *dest, size_t count) override
    {
        reads.push_back({path, offset, count});
        std::vector<uint8_t> *file = lookup(path);
        if (!file)
            return -1;
        if (offset >= file->size())
            return 0;
        const size_t n = std::min(count, size_t(file->size() - offset));
        std::memcpy(dest, file->data() + offset, n);
        return long(n);
    }
    long write_file(const std::string &path, const void *data, size_t count) override
    {
        std::vector<uint8_t> *file = lookup(path, true);
        if (!file || fail_writes)
            return -1;
        if (write_cut && write_cut < count)
            count = write_cut;
        file->assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + count);
        if (path.size() > 3 && path.substr(3) == "CMD.CMD") {
            mailbox_writes.push_back(*file);
            if (answer_ram_reads)
                answer(path[0], *file);
            if (on_command)
                on_command(*this, *file);
        }
        return long(count);
    }
    void sleep_ms(unsigned) override {}

    void answer(char letter, const std::vector<uint8_t> &batch)
    {
        std::vector<uint8_t> &rom = drives[letter].files["DUMP.ROM"], &reply = drives[letter].files["N-DRIVER.DMP"];
        for (size_t at = 0; at + 512 <= batch.size(); at += 512) {
            const uint8_t *s = batch.data() + at;
            if (get_le(s + 1, 2) != cmd_ram_read)
                continue;
            if (stale_replies > 0) {
                --stale_replies;
                continue;
            }
            const uint32_t address = get_le(s + 4, 3) & 0x7FFFFF, n = get_le(s + 8, 2);
            for (uint32_t i = 0; i < n && address + i < rom.size() && i < reply.size(); ++i)
                reply[i] = rom[address + i];
        }
    }

    std::vector<uint8_t> *lookup(const std::string &path, bool create = false)
    {
        if (path.size() < 4 || path[1] != ':' || path[2] != '\\')
            return nullptr;
        const auto drive = drives.find(path[0]);
        if (drive == drives.end())
            return nullptr;
        auto &files = drive->second.files;
        const auto file = files.find(path.substr(3));
        if (file != files.end())
            return &file->second;
        return create ? &files[path.substr(3)] : nullptr;
    }

    // A drive carrying the device's files, with the given identity label.
    FakeDrive &add_device(char letter, const char *label = "SFC_PCB02_FW305")
    {
        FakeDrive &d = drives[letter];
        d.label = "N-DRIVER";
        std::vector<uint8_t> &dmp = d.files["N-DRIVER.DMP"];
        dmp.assign(0x10000, 0);
        std::memcpy(dmp.data() + 0x8000, label, strlen(label));
        d.files["DUMP.ROM"].assign(0x800000, 0);
        return d;
    }

    // The device at D:, already found: where most device-link tests start.
    FakeDrive &found_device_at_d()
    {
        FakeDrive &d = add_device('D');
        device_state = {};
        device_state.drive_letter = 'D';
        return d;
    }
};
