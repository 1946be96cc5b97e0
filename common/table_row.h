// A row of a constexpr table of records, built by naming each field it sets:
// Row's setters call with() with the field and its value, and a field a row
// does not name keeps its default. The record tables (boards, chips) read as
// lists of named fields rather than of bare positional values.
#pragma once

template <typename Row, typename Info>
class TableRow {
public:
    constexpr operator Info() const { return info_; }

protected:
    Info info_{};

    // Defined before the setters that call it: clang cannot evaluate them in
    // a table's initialiser otherwise.
    template <typename T>
    constexpr Row with(T Info::*field, T value) const
    {
        Row row = static_cast<const Row &>(*this);
        row.info_.*field = value;
        return row;
    }
};
