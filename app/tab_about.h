// The About tab: program name, library credits, the notice, where the
// project lives, and what the program and the device are for.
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
    QLabel *homeLabel;
    QLabel *descriptionLabel;
};
