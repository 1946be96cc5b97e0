#include "app/firmware_warning.h"

#include "devlink/devlink.h"

bool firmware_warning_due()
{
    return connect_device() && identity_starts_with("SFC_PCB02_FW3") && firmware_number() < 304;
}
