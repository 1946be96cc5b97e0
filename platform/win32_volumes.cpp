/*
 * Answers questions about drive letters from what Windows reports at the moment of each call;
 * nothing is cached. A letter with no drive behind it gives false or an empty string.
 */
#include "platform/win32_backend.h"

#include <windows.h>

namespace platform {

namespace {

bool present(char letter)
{
    // Bit 0 is A, so 'D' tests bit 3.
    return letter >= 'A' && letter <= 'Z' && (GetLogicalDrives() >> (letter - 'A') & 1u);
}

} // namespace

uint32_t Win32Backend::drive_mask()
{
    return GetLogicalDrives();
}

bool Win32Backend::is_removable(char letter)
{
    return present(letter) && GetDriveTypeA(device_path(letter, "").c_str()) == DRIVE_REMOVABLE;
}

std::string Win32Backend::volume_label(char letter)
{
    char label[MAX_PATH + 1];
    if (!present(letter) || !GetVolumeInformationA(device_path(letter, "").c_str(), label, sizeof label, nullptr,
                                                   nullptr, nullptr, nullptr, 0))
        return {};
    return label;
}

std::string Win32Backend::volume_root(char letter)
{
    return present(letter) ? device_path(letter, "") : std::string();
}

} // namespace platform
