// The About tab: program name, library credits, maker's notice and links.
#pragma once

#include <QWidget>

class QGroupBox;
class QLabel;
class QVBoxLayout;

class TabAbout : public QWidget {
    Q_OBJECT

public:
    explicit TabAbout(QWidget *parent = nullptr);

    QVBoxLayout *mainLayout;
    QGroupBox *groupBox;
    QVBoxLayout *groupLayout;
    QLabel *creditsLabel;
    QLabel *nameLabel;
    QLabel *noticeLabel;
    QLabel *webLabel;
    QLabel *forumLabel;
    QLabel *mailLabel;
    QLabel *descriptionLabel;
};
