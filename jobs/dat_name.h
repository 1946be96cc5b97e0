// A file named as a DAT entry names it: the name made from the DAT's, and the
// rename that gives it, which never replaces another file unless told to and
// never leaves the file's folder. The dump itself, and sfc-cli verify
// --rename, and the window's "Rename to the DAT's name" rename so.
#pragma once

#include "vocabulary/vocabulary.h"

#include <QString>

// The DAT's name with `suffix` ("sfc") in place of its own: a dump is a
// cartridge's image whatever extension a DAT gives it (TOSEC's .bin). A name
// without an extension of its own gets the suffix added.
QString dat_name_with_suffix(const QString &dat_name, const QString &suffix);

// Whether a DAT's name for a file names a file of a folder, and no other
// place: no path, no leading dot, no character a file system refuses.
bool plain_file_name(const QString &name);

enum class Renamed {
    done,  // the file has the name now (or had it already)
    kept,  // it keeps its name, said why
    taken, // another file has the name, and may not be replaced: the caller says so
};

// Gives `file` the name `name` in its own folder, saying the lines of it. What
// answers to that name is compared as a file, not as a string: on a volume
// that does not tell case apart (FAT), a name that differs from the file's in
// case alone is the file itself, which is then renamed through a name of its
// own (told to rename in place, such a volume may keep the old case).
// Anything else of that name is replaced only when `replace` is set, and
// whole, by the rename; a name that would leave the folder is refused. On
// `done`, `file` is the new path.
Renamed rename_as_dat_names(QString &file, const QString &name, bool replace, const Say &say);
