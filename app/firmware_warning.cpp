#include "app/firmware_warning.h"

#include "devlink/devlink.h"

bool firmware_warning_due()
{
    // The check holds the device for as long as it reads the identity, and no
    // longer: an idle window leaves the device to sfc-cli and other programs.
    if (!try_claim_device())
        return false;
    const bool due = connect_device() && identity_starts_with("SFC_PCB02_FW3") && firmware_number() < 304;
    release_device();
    return due;
}
