#include "jobs/mapper_scripts.h"

#include <QCoreApplication>
#include <QFileInfo>

QStringList mapper_script_places(const QString &name)
{
    return {QCoreApplication::applicationDirPath() + QStringLiteral("/mapper/") + name};
}

QString mapper_script(const QString &name)
{
    for (const QString &place : mapper_script_places(name))
        if (QFileInfo::exists(place))
            return place;
    return {};
}
