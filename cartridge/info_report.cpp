#include "cartridge/info_report.h"
#include "cartridge/header_reader.h"
#include "cartridge/settings.h"

#include "devlink/devlink.h"

#include <QCoreApplication>

#include <cstring>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("MainTab", text);
}

const char *mmc_type_line(uint8_t mmcType)
{
    switch (mmcType) {
    case 1:
        return "MMC Type: lorom";
    case 2:
        return "MMC Type: hirom";
    case 3:
        return "MMC Type: exhirom";
    case 4:
        return "MMC Type: Star Ocean 96Mbit";
    default:
        return nullptr;
    }
}

void print_cartridge(const CartInfo &info, const std::function<void(const QString &)> &print)
{
    print(tr("--SFC/SNES Cartridge information--"));
    print(tr("Title: ") + info.title);
    print(tr("Year: ") + info.year);
    print(tr("Publisher: ") + info.publisher);
    if (!info.name.isEmpty())
        print(tr("Name: ") + info.name);
    if (const char *line = mmc_type_line(info.mmcType))
        print(tr(line));
    print(tr("ROM Size: ") + QString::number(info.romSize / 1024) + tr("KB"));
    print(tr("RAM Size: ") + QString::number(info.ramSize / 1024) + tr("KB"));
}

void print_advice(const std::function<void(const QString &)> &print)
{
    if (std::memcmp(device_state.identity, "BOOT", 4) == 0) {
        print(tr("Device in bootloader mode.\nPlease reinsert usb cable."));
        return;
    }
    for (const char *line : {"Can not auto detect cartridge information.", "Make sure:", " 1.Insert a cartridge.",
                             " 2.Turn off anti-virus software.", " 3.Cartrodge damaged or dirty.",
                             " 4.Unknow cartridge(Try to set by yourself)."})
        print(tr(line));
}

void report(Settings &settings, const std::function<void(const QString &)> &print)
{
    uint8_t area[header_area_size] = {};
    if (!connect_device()) {
        print(tr("Dump device error."));
        return;
    }
    print(tr("--Device information--"));
    print(tr("Driver label: ") + QString::fromUtf8(device_state.volume_label));
    print(tr("Device firmware: ") +
          QString::fromStdString(identity_label()));
    print(tr("\r\n"));

    if (bus_transport.cpu_read(header_area_address, area, header_area_size) != int32_t(header_area_size)) {
        print(tr("Read ROM error."));
        return;
    }
    CartInfo info;
    const bool identified = identifyCartridge(area, info);
    if (identified)
        print_cartridge(info, print);
    else
        print_advice(print);
    print(QStringLiteral("<hr><br>"));
    if (!identified)
        return;
    settings.setMMCType(info.mmcType);
    settings.setRomSize(int(info.romSize));
    if (info.ramSize != 0)
        settings.setRamSize(int(info.ramSize));
}

} // namespace

void report_cartridge_info(Settings &settings, const std::function<void(const QString &)> &print)
{
    if (!try_claim_device()) {
        print(tr("The device is busy with another operation."));
        return;
    }
    report(settings, print);
    release_device();
}
