// What the profile can hold, said as the window says it: the boards with
// their reach, and the sizes the profile's lists hold.
#include "cli/cli.h"

#include "cartridge/profile_lists.h"
#include "common/boards.h"
#include "common/chips.h"
#include "common/size_text.h"

#include <QJsonArray>

namespace {

// The row of value 0 is left out, so the text list_boards prints for save RAM has to add "None"
// itself.
template <size_t N>
QStringList labels(const ComboItem (&items)[N])
{
    QStringList names;
    for (const ComboItem &item : items)
        if (item.value != 0) // "None": no size, never asked for on the command line
            names << QLatin1String(item.label);
    return names;
}

// Keeps the row of value 0, unlike labels(): the save RAM list ends with "None" and 0 bytes, so a
// reader of the data sees every value the profile can store.
template <size_t N>
QJsonArray sizes_json(const ComboItem (&items)[N])
{
    QJsonArray list;
    for (const ComboItem &item : items)
        list.append(QJsonObject{{QStringLiteral("label"), QLatin1String(item.label)},
                                {QStringLiteral("bytes"), item.value}});
    return list;
}

// Prints each chip a header names, once, with the board that reads it, and
// returns them as data (the board null when none does).
QJsonArray list_chips()
{
    QJsonArray chips;
    QStringList seen;
    // A negative width pads on the right: names fill 43 columns here and in the rows below, which
    // keeps the second column aligned.
    print_line(QStringLiteral("%1 %2").arg(QStringLiteral("Chip"), -43).arg(QStringLiteral("Read as")));
    for (size_t i = 0; i < chip_count; ++i) {
        const ChipInfo &chip = chip_table[i];
        // The table's last row is shown as "any other" in place of its own name.
        const bool any_other = i + 1 == chip_count;
        // A record a game code decides is named with it: a chip byte's
        // cartridges may be read by one board or none, as their code says.
        const QString name = any_other       ? QStringLiteral("any other")
                             : chip.game_code ? QStringLiteral("%1 (game code %2)")
                                                    .arg(QLatin1String(chip.name), QLatin1String(chip.game_code))
                                              : QLatin1String(chip.name);
        // Compares the composed name, not the chip's alone: one chip under two game codes gives
        // two lines, while rows with the same text give one, with the board of the first.
        if (!chip.name || seen.contains(name))
            continue;
        seen << name;
        const BoardInfo *board = find_board(chip.board);
        // A real board wins; map_mode_board is a marker that leaves the choice to the header's map
        // mode; anything else has no board. The data below follows the same three cases: the
        // board's name, "map mode" or null.
        const QString read_as = board                        ? QLatin1String(board->profile_name)
                                : chip.board == map_mode_board ? QStringLiteral("LOROM or HIROM, as the map mode says")
                                                               : QStringLiteral("no board: refused unless one is given");
        print_line(QStringLiteral("%1 %2").arg(name, -43).arg(read_as));
        chips.append(QJsonObject{{QStringLiteral("name"), name},
                                 {QStringLiteral("board"), board                          ? QJsonValue(read_as)
                                                           : chip.board == map_mode_board ? QStringLiteral("map mode")
                                                                                          : QJsonValue()}});
    }
    return chips;
}

} // namespace

QString size_labels(bool rom)
{
    return (rom ? labels(romSizeItems) : labels(ramSizeItems)).join(QStringLiteral(", "));
}

const BoardInfo *board_option(const QString &name)
{
    // The temporary byte array lives until the lookup has returned, so the pointer handed to it
    // stays valid for the call.
    if (const BoardInfo *board = find_board_named(name.toLatin1().constData()))
        return board;
    // Reached only when the lookup fails, so the message can list every name that would have been
    // accepted.
    QStringList names;
    for (const BoardInfo &board : board_table)
        names << QLatin1String(board.profile_name);
    complain(QStringLiteral("no board is called %1 (boards: %2)").arg(name, names.join(QStringLiteral(", "))));
    return nullptr;
}

int list_boards(const Arguments &arguments)
{
    print_line(QStringLiteral("%1 %2 %3").arg(QStringLiteral("Board"), -12).arg(QStringLiteral("ROM up to"), -10).arg(
        QStringLiteral("Save RAM up to")));
    QJsonArray boards;
    for (const BoardInfo &board : board_table) {
        // The widths 12 and 10 repeat those of the heading. A save RAM reach of 0 prints as "None"
        // but stays 0 in the data below.
        print_line(QStringLiteral("%1 %2 %3")
                       .arg(QLatin1String(board.profile_name), -12)
                       .arg(QString::fromStdString(size_words(board.rom_reach, true)), -10)
                       .arg(board.sram_reach ? QString::fromStdString(size_words(board.sram_reach, false))
                                             : QStringLiteral("None")));
        boards.append(QJsonObject{{QStringLiteral("name"), QLatin1String(board.profile_name)},
                                  {QStringLiteral("rom_reach"), qint64(board.rom_reach)},
                                  {QStringLiteral("sram_reach"), qint64(board.sram_reach)}});
    }
    print_line(QString());
    print_line(QStringLiteral("ROM sizes: %1").arg(size_labels(true)));
    print_line(QStringLiteral("Save RAM sizes: %1, None").arg(size_labels(false)));
    // By the same measure 1536K is 1536 * 1024 = 0x180000 bytes, the "12 Mbit" row, and 12M is
    // 0xC00000, the "96 Mbit" row.
    print_line(QStringLiteral("Sizes may be typed so (\"12 Mbit\", \"12mbit\", \"8 K\"), or as bytes, K or M (\"1536K\", "
                              "\"12M\" = 96 Mbit)."));
    print_line(QString());
    // list_chips prints its lines while it gathers the data, so it is called here, after the sizes
    // and before finish, and not inside the list of results.
    const QJsonArray chips = list_chips();
    return finish(arguments, exit_ok,
                  {{QStringLiteral("boards"), boards},
                   {QStringLiteral("rom_sizes"), sizes_json(romSizeItems)},
                   {QStringLiteral("ram_sizes"), sizes_json(ramSizeItems)},
                   {QStringLiteral("chips"), chips}});
}
