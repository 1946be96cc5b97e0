#include "app/firmware_warning.h"
#include "devlink/devlink.h"
#include "tests/support/fake_backend.h"

#include <gtest/gtest.h>

TEST(FirmwareWarning, StartUpDecisionByLabel)
{
    const struct {
        const char *label; // nullptr: no device attached
        bool warn;
    } cases[] = {
        {"SFC_PCB02_FW303", true},
        {"SFC_PCB02_FW304", false},
        {"SFC_PCB02_FW305", false},
        {"SFC_PCB02_FW300", true},
        {"SFC_PCB02_FW3A", true},    // the number reads as 3
        {"SFC_PCB02_FW400", false},  // prefix differs at byte 12
        {"SFC_PCB03_FW303", false},  // another board
        {"BOOT_SFC301", false},
        {"BOOT_SFC_V2_400", false},
        {"SFC_PCB02_FW3031", false}, // fills the block: 3031, no terminating zero
        {nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label ? c.label : "no device");
        device_state = {};
        FakeBackend fake;
        if (c.label)
            fake.add_device('E', c.label);
        EXPECT_EQ(firmware_warning_due(), c.warn);
    }
}
