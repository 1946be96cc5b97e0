/*
 * Resolves a mapper script's name to a path: the candidates are built in order of preference and
 * the first that exists wins, so a script beside the executable hides an installed one.
 */
#include "jobs/mapper_scripts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QStringList mapper_script_places(const QString &name)
{
    const QString folder = QCoreApplication::applicationDirPath();
    return {folder + QStringLiteral("/mapper/") + name,
            QDir::cleanPath(folder + QStringLiteral("/" SFC_MAPPERS_FROM_BIN "/") + name)};
}

QString mapper_script(const QString &name)
{
    for (const QString &place : mapper_script_places(name))
        if (QFileInfo::exists(place))
            return place;
    return {};
}
