#include "app/tab_about.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QString link(const char *target, const char *text)
{
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(QLatin1String(target), QLatin1String(text));
}

} // namespace

TabAbout::TabAbout(QWidget *parent)
    : QWidget(parent)
{
    mainLayout = new QVBoxLayout(this);
    setWindowTitle(tr("About"));

    groupBox = new QGroupBox(tr("Norvik Cartridge Driver/Dumper"), this);
    groupLayout = new QVBoxLayout(groupBox);

    creditsLabel = new QLabel(tr("* Squirrel 3.1 stable - Copyright (c) 2003-2016 Alberto Demichelis\n\n* Qt ")
                                  + QStringLiteral(QT_VERSION_STR)
                                  + tr(" - Copyright (C) The Qt Company Ltd. and other contributors"),
                              groupBox);
    groupLayout->addWidget(creditsLabel);
    nameLabel = new QLabel(tr("SFC/SNES Cartridge Dumper"), groupBox);
    groupLayout->addWidget(nameLabel);
    noticeLabel = new QLabel(tr("sfc-driver is free software, written and maintained by its contributors.\n"
                                "It comes with no warranty; use it with cartridges you own."),
                             groupBox);
    groupLayout->addWidget(noticeLabel);

    webLabel = new QLabel(tr("Web site: ") + link("https://example.org/sfc-driver", "example.org/sfc-driver"),
                          groupBox);
    forumLabel = new QLabel(tr("Support BBS : ")
                                + link("https://example.org/sfc-driver/forum", "example.org/sfc-driver/forum"),
                            groupBox);
    webLabel->setOpenExternalLinks(true);
    forumLabel->setOpenExternalLinks(true);
    groupLayout->addWidget(webLabel);
    groupLayout->addWidget(forumLabel);

    mailLabel = new QLabel(tr("Email: ") + link("mailto:support@example.org", "support@example.org"), groupBox);
    mailLabel->setOpenExternalLinks(true);
    groupLayout->addWidget(mailLabel);

    descriptionLabel = new QLabel(tr("This program and device, called set, enables to:\n"
                                     "- make game backups from owned cartridges and play them on PC,\n"
                                     "- transfer game saves between cartridge and PC,\n"
                                     "- test written by yourself games directly on console \n"
                                     "  (rewritable cartridge required).\n"),
                                  groupBox);
    groupLayout->addWidget(descriptionLabel);

    mainLayout->addWidget(groupBox);
}
