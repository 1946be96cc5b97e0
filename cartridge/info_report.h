// The Info report: the device's label and firmware, then the inserted
// cartridge's title, layout and sizes, which also fill the profile panel.
#pragma once

#include <QString>

#include <functional>

class Settings;

// Prints each console line through `print` (the rule included) and, when the
// cartridge is identified, applies it to `settings`. Runs on the UI thread.
void report_cartridge_info(Settings &settings, const std::function<void(const QString &)> &print);
