// Where the mapper scripts are found.
#pragma once

#include <QString>
#include <QStringList>

// The places a mapper script is looked for, in order: mapper/ beside the
// executable, then the installation's data folder (share/sfc-driver/mapper).
QStringList mapper_script_places(const QString &name);
// The first of them that holds the script; "" when none does.
QString mapper_script(const QString &name);
