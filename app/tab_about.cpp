/*
 * Builds a fixed page of labels inside one titled group box, all of it in the constructor, with
 * nothing updated afterwards. Each widget is given the tab or the group box as its parent, so Qt
 * deletes them with the tab and no destructor is needed. The order of the addWidget() calls on the
 * group's layout is the order of the labels from top to bottom.
 */
#include "app/tab_about.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

TabAbout::TabAbout(QWidget *parent)
    : QWidget(parent)
{
    mainLayout = new QVBoxLayout(this);
    setWindowTitle(tr("About"));

    groupBox = new QGroupBox(tr("Norvik Cartridge Driver/Dumper"), this);
    groupLayout = new QVBoxLayout(groupBox);

    // QT_VERSION_STR is the version of the Qt headers this was compiled with, not that of the
    // library loaded at run time. It stands between two tr() texts, so a new version leaves the
    // texts to translate unchanged.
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

    // No address is given that the project does not have: it lives in its
    // git repository, and has no web site, forum or mail address.
    homeLabel = new QLabel(tr("Home: the project's git repository, where its issues are kept too.\n"
                              "It has no web site, support forum or mail address."),
                           groupBox);
    groupLayout->addWidget(homeLabel);

    descriptionLabel = new QLabel(tr("This program and device, called set, enables to:\n"
                                     "- make game backups from owned cartridges and play them on PC,\n"
                                     "- transfer game saves between cartridge and PC,\n"
                                     "- test written by yourself games directly on console \n"
                                     "  (rewritable cartridge required).\n"),
                                  groupBox);
    groupLayout->addWidget(descriptionLabel);

    mainLayout->addWidget(groupBox);
}
