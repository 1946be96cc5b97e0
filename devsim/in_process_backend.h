// The platform backend that puts simulated devices (and plain drives) at drive
// letters in this process, on a virtual clock, so that unit tests reach the
// device through the real device link and restarts cost no real time.
#pragma once

#include "devsim/device.h"
#include "platform/platform.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace devsim {

class InProcessBackend : public platform::Backend {
public:
    // Installs itself as the platform backend for its lifetime.
    InProcessBackend();
    ~InProcessBackend() override;
    InProcessBackend(const InProcessBackend &) = delete;
    InProcessBackend &operator=(const InProcessBackend &) = delete;

    // A device volume at a letter; the reference lives as long as the letter
    // keeps it. A volume put where another was is another volume.
    Device &add_device(char letter, DeviceConfig config = {}, std::string volume_label = "SFC-DEVSIM");
    // A drive that is not the device: no files at all.
    void add_drive(char letter, bool removable, std::string volume_label = {});
    Device &device(char letter);
    // Another program holds (or no longer holds) the volume at a letter: claim_volume refuses it.
    void hold_elsewhere(char letter, bool held);

    // The virtual clock: sleep_ms and the read cap advance it, and so can a test.
    uint64_t now_ms() const { return clock_.now; }
    void advance_ms(uint64_t ms) { clock_.now += ms; }

    uint32_t drive_mask() override;
    bool is_removable(char letter) override;
    std::string volume_label(char letter) override;
    // "X:\", as a drive in this process has no other place.
    std::string volume_root(char letter) override;
    bool bind_volume(char letter) override;
    bool claim_volume() override;
    long read_direct(const std::string &path, uint64_t offset, void *dest, size_t count) override;
    long write_file(const std::string &path, const void *data, size_t count) override;
    void sleep_ms(unsigned ms) override { advance_ms(ms); }

private:
    struct VirtualClock : Timebase {
        std::atomic<uint64_t> now{0};
        uint64_t now_ms() override { return now; }
        void sleep_ms(unsigned ms) override { now += ms; }
    };
    struct Drive {
        std::unique_ptr<Device> device; // null for a plain drive
        bool removable = true;
        std::string label;
        unsigned volume = 0; // tells this volume from any other ever put at the letter
        bool held_elsewhere = false;
    };

    // The drive at a letter if its volume is there now, else null.
    Drive *present(char letter);
    // The device file a path "X:\NAME" names, if that device is there now and,
    // at the bound letter, is still the bound volume.
    Device *device_file(const std::string &path, File *file);

    VirtualClock clock_;
    std::mutex mutex_;
    std::map<char, Drive> drives_;
    unsigned volumes_made_ = 0;
    char bound_letter_ = 0;
    unsigned bound_volume_ = 0;
};

} // namespace devsim
