/*
 * Reads the inserted cartridge's header through the device, prints what it says line by line, and
 * carries the result into the caller's profile. report_cartridge_info holds the claim on the
 * device around report, which connects, prints the device's lines and calls read_cartridge. Only
 * an identified cartridge gets as far as having its data printed and the profile changed.
 * read_cartridge and device_problem work on the device connected last, so a connect must come
 * before them.
 */
#include "cartridge/info_report.h"
#include "cartridge/header_reader.h"

#include "common/boards.h"
#include "common/size_text.h"
#include "devlink/devlink.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QStringList>

#include <vector>

namespace {

// The English text is also the lookup key in the MainTab context, so changing a letter of a string
// loses its translation; without a translation the text itself comes back.
QString tr(const char *text)
{
    return QCoreApplication::translate("MainTab", text);
}

// The size the profile takes: the cartridge's own, or, when it says more than
// the board reaches, the largest listed size within reach (said in one line).
template <size_t N>
uint32_t within_reach(uint32_t size, uint32_t reach, const ComboItem (&items)[N], const BoardInfo &board, bool rom,
                      const Say &print)
{
    // The whole table is searched because it is not sorted throughout: the RAM list ends with
    // None, whose value is 0. With a reach of 0x400000 the ROM rows up to 32 Mbit qualify and that
    // one wins.
    const ComboItem *largest = nullptr;
    for (const ComboItem &item : items)
        if (uint32_t(item.value) <= reach && (!largest || item.value > largest->value))
            largest = &item;
    // With no row within reach the size goes back unchanged. For RAM the row None (0) fits every
    // reach, so 0x2000 on a board with a reach of 0 becomes 0.
    if (size <= reach || !largest)
        return size;
    print(tr("%1 size beyond what the %2 board reaches (%3): the profile takes %4.")
              .arg(QLatin1String(rom ? "ROM" : "RAM"), QLatin1String(board.profile_name))
              .arg(QString::fromStdString(size_words(reach, rom)))
              .arg(QLatin1String(largest->label)));
    return uint32_t(largest->value);
}

// A cartridge of slots: each part, with the board that reads it.
void print_parts(const CartInfo &info, const Say &print)
{
    for (size_t i = 0; i < info.parts.size(); ++i) {
        const SlotPart &part = info.parts[i];
        const QLatin1String board(find_board(part.board)->profile_name);
        // For i = 0 the subtraction wraps around and the letter means nothing, but the base unit's
        // line does not print it; i = 1 gives A and i = 2 gives B.
        const QChar slot('A' + char(i - 1)); // the base unit first, then slots A and B
        if (i == 0)
            print(tr("Base unit: %1, BIOS %2KB (%3)").arg(part.title.trimmed()).arg(part.romSize / 1024).arg(board));
        else if (!part.present)
            print(tr("Slot %1: empty (%2)").arg(slot).arg(board));
        else
            print(tr("Slot %1: %2, ROM %3KB, RAM %4KB (%5)")
                      .arg(slot)
                      .arg(part.title.trimmed())
                      .arg(part.romSize / 1024)
                      .arg(part.ramSize / 1024)
                      .arg(board));
    }
    if (!info.parts.empty())
        print(tr("Each part is read as the board beside it: pick it in the profile (sfc-cli: --board)."));
}

void print_cartridge(const CartInfo &info, const Say &print)
{
    print(tr("--SFC/SNES Cartridge information--"));
    print(tr("Title: ") + info.title);
    print(tr("Year: ") + info.year);
    print(tr("Publisher: ") + info.publisher);
    if (!info.name.isEmpty())
        print(tr("Name: ") + info.name);
    const BoardInfo *board = find_board(info.mmcType);
    if (board && board->info_line)
        print(tr(board->info_line));
    if (!info.chip.name().empty())
        print(tr("Chip: %1%2")
                  .arg(QString::fromStdString(info.chip.name()))
                  .arg(info.chip.info->battery ? tr(", battery") : QString()));
    if (info.chip.unsupported())
        print(tr("Its board is not supported: jobs are refused unless a board is picked by hand."));
    print_parts(info, print);
    if (info.pack == PackSlot::empty_or_blank)
        print(tr("Memory pack slot: empty, or a blank pack (the two read alike)."));
    else if (info.pack == PackSlot::holds_data)
        print(tr("Memory pack slot: a pack holding data is in it."));
    if (board && board->note)
        print(tr(board->note));
    print(tr("ROM Size: ") + QString::number(info.romSize / 1024) + tr("KB"));
    print(tr("RAM Size: ") + QString::number(info.ramSize / 1024) + tr("KB"));
}

void print_advice(const Say &print)
{
    if (identity_starts_with("BOOT")) {
        print(bootloader_line());
        return;
    }
    for (const char *line : {"Can not auto detect cartridge information.", "Make sure:", " 1.Insert a cartridge.",
                             " 2.Turn off anti-virus software.", " 3.Cartrodge damaged or dirty.",
                             " 4.Unknow cartridge(Try to set by yourself)."})
        print(tr(line));
}

// Runs with the device already claimed. Each early return comes before the first write to the
// profile, so a failed report leaves the profile as it was.
InfoOutcome report(Profile &profile, const Say &print)
{
    const std::vector<FoundDevice> devices = find_all_devices();
    if (!connect_device()) {
        if (device_state.held_elsewhere) {
            print(busy_line());
            return {InfoOutcome::busy, {}, {}};
        }
        print(tr("Dump device error."));
        return {InfoOutcome::no_device, {}, {}};
    }
    print(tr("--Device information--"));
    print(tr("Driver label: ") + QString::fromUtf8(device_state.volume_label));
    print(tr("Device firmware: ") +
          QString::fromStdString(identity_label()));
    if (devices.size() > 1) {
        QStringList all;
        // The label and firmware go into one two-argument arg call, so a percent sign with a digit
        // inside the label is not taken for a placeholder.
        for (const FoundDevice &d : devices)
            all << tr("%1: %2 (%3)").arg(QChar(d.letter)).arg(QString::fromStdString(d.label),
                                                              QString::fromStdString(d.firmware));
        print(tr("Devices attached: %1; this report and the jobs that follow use %2:.")
                  .arg(all.join(QStringLiteral(", ")))
                  .arg(QChar(device_state.drive_letter)));
    }
    print(tr("\r\n"));

    CartInfo info;
    QStringList said;
    const auto print_and_keep = [&](const QString &line) {
        said << line;
        print(line);
    };
    // The profile's board is passed in before set_board below replaces it, because it selects
    // which part of a cartridge of slots is reported.
    switch (read_cartridge(info, print_and_keep, profile.board)) {
    case InfoOutcome::unreadable:
        return {InfoOutcome::unreadable, {}, said};
    case InfoOutcome::unidentified:
        print_advice(print);
        print(QLatin1String(console_rule));
        return {InfoOutcome::unidentified, {}, {}};
    case InfoOutcome::identified:
    case InfoOutcome::no_device: // neither comes from reading the cartridge
    case InfoOutcome::busy:
        break;
    }
    print_cartridge(info, print);
    // Copies are cut down, not info itself: the returned outcome keeps the cartridge's own sizes,
    // as printed above, while the profile gets those within reach.
    uint32_t rom_size = info.romSize, ram_size = info.ramSize;
    if (const BoardInfo *board = find_board(info.mmcType)) {
        rom_size = within_reach(rom_size, board->rom_reach, romSizeItems, *board, true, print);
        ram_size = within_reach(ram_size, board->sram_reach, ramSizeItems, *board, false, print);
    }
    set_board(profile, info.mmcType);
    // Chip and parts are replaced even when this cartridge has none, otherwise those of an earlier
    // cartridge would stay in the profile.
    profile.chip = info.chip;
    profile.parts.clear();
    for (const SlotPart &part : info.parts)
        if (part.present)
            profile.parts.push_back({part.board, int(part.romSize), int(part.ramSize)});
    // A size no row holds (an 8 MiB header, say) leaves the profile's as it was.
    if (!set_rom_size(profile, int(rom_size)))
        print(tr("The profile has no ROM size of %1: it keeps %2.")
                  .arg(QString::fromStdString(rom_size_words(rom_size)))
                  .arg(QLatin1String(label_of(romSizeItems, profile.rom_size))));
    // Zero is a listed value (None) and is taken; 0x400 has no row, so the profile keeps its RAM
    // size and the line names it.
    if (!set_ram_size(profile, int(ram_size)))
        print(tr("The profile has no RAM size of %1: it keeps %2.")
                  .arg(QString::fromStdString(ram_size_words(ram_size)))
                  .arg(QLatin1String(label_of(ramSizeItems, profile.ram_size))));
    print(QLatin1String(console_rule));
    return {InfoOutcome::identified, info, {}};
}

} // namespace

InfoOutcome::Result read_cartridge(CartInfo &info, const Say &print, int board)
{
    uint8_t area[header_area_size] = {};
    // A short read counts as a failure, so identifyCartridge is not given an area that is partly
    // zeros from the initialiser.
    if (bus_transport.cpu_read(header_area_address, area, header_area_size) != int32_t(header_area_size)) {
        print(tr("Read ROM error."));
        const QString problem = device_problem();
        if (!problem.isEmpty())
            print(problem);
        return InfoOutcome::unreadable;
    }
    // Cleared only after a full read: nothing from an earlier call survives into identification,
    // and an unreadable cartridge leaves the caller's info alone.
    info = CartInfo();
    return identifyCartridge(area, info, board) ? InfoOutcome::identified : InfoOutcome::unidentified;
}

// Looks at the volume and its files without sending a command. The first problem found is the one
// returned, so a missing DUMP.ROM hides a read-only volume.
QString device_problem()
{
    const std::string root = platform::backend().volume_root(device_state.drive_letter);
    if (root.empty())
        return {};
    const QString folder = QString::fromStdString(root);
    const QFileInfo rom(QDir(folder).filePath(QStringLiteral("DUMP.ROM")));
    if (!rom.exists())
        return tr("The device's volume %1 holds no DUMP.ROM, through which the cartridge is read.").arg(folder);
    const QStorageInfo volume(folder);
    // A missing CMD.CMD would also report as not writable, so existence is tested first and
    // absence is not called read-only.
    const QFileInfo mailbox(QDir(folder).filePath(QStringLiteral("CMD.CMD")));
    if ((volume.isValid() && volume.isReadOnly()) || (mailbox.exists() && !mailbox.isWritable()))
        return tr("The device's volume %1 is read-only: no command reaches the device through its CMD.CMD.")
            .arg(folder);
    if (!rom.isReadable())
        return tr("DUMP.ROM on the device's volume %1 cannot be read.").arg(folder);
    return {};
}

InfoOutcome report_cartridge_info(Profile &profile, const Say &print)
{
    if (!try_claim_device()) {
        print(busy_line());
        return {InfoOutcome::busy, {}, {}};
    }
    const InfoOutcome outcome = report(profile, print);
    release_device();
    return outcome;
}
