// sfcuidriver: a Qt generic plugin that drives the window of an installed
// sfc-driver as a user does: it closes the firmware notice if one is shown,
// presses Info, then Dump, types the file name into the save dialog, and
// waits for the job's result line. It writes the console's text to the file
// named by SFC_UI_DRIVER_REPORT and ends the program: status 0 when Info
// filled the profile and the dump succeeded. The package check loads it into
// the unchanged program through QT_PLUGIN_PATH and QT_QPA_GENERIC_PLUGINS.
//
//   SFC_UI_DRIVER_DUMP    the file the dump is saved to
//   SFC_UI_DRIVER_REPORT  where the console's text goes
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGenericPlugin>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

namespace {

class Driver : public QObject {
public:
    Driver()
    {
        clock_.start();
        connect(&tick_, &QTimer::timeout, this, [this] { step(); });
        tick_.start(100);
    }

private:
    enum class Stage { start, info, dump, done };

    QPushButton *button(const QString &text) const
    {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (QPushButton *b : top->findChildren<QPushButton *>())
                if (b->text() == text && b->isVisible())
                    return b;
        return nullptr;
    }

    // From an event of its own, as a click comes: Dump's save dialog runs an
    // event loop of its own, in which this timer must go on ticking.
    static void press(QPushButton *b) { QTimer::singleShot(0, b, &QPushButton::click); }

    QString console() const
    {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (QTextEdit *edit : top->findChildren<QTextEdit *>())
                if (edit->isVisible() && edit->isReadOnly())
                    return edit->toPlainText();
        return {};
    }

    void step()
    {
        if (clock_.elapsed() > 60000)
            return end(3, "timed out");
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *notice = qobject_cast<QMessageBox *>(modal)) {
            notice->accept(); // the firmware notice, as its OK button does
            return;
        }
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(qEnvironmentVariable("SFC_UI_DRIVER_DUMP"));
            static_cast<QDialog *>(dialog)->accept();
            return;
        }
        const QString text = console();
        switch (stage_) {
        case Stage::start:
            if (QPushButton *info = button(QStringLiteral("Info"))) {
                press(info);
                stage_ = Stage::info;
            }
            break;
        case Stage::info:
            if (text.contains(QStringLiteral("RAM Size:"))) {
                stage_ = Stage::dump;
                press(button(QStringLiteral("Dump")));
            }
            break;
        case Stage::dump:
            if (text.contains(QStringLiteral(">Success!")))
                end(0, QString());
            else if (text.contains(QStringLiteral(">Operation failure.")))
                end(1, QString());
            break;
        case Stage::done:
            break;
        }
    }

    void end(int status, const QString &why)
    {
        stage_ = Stage::done;
        tick_.stop();
        QFile report(qEnvironmentVariable("SFC_UI_DRIVER_REPORT"));
        if (report.open(QIODevice::WriteOnly | QIODevice::Text))
            report.write((console() + (why.isEmpty() ? QString() : "\n" + why + "\n")).toUtf8());
        QCoreApplication::exit(status);
    }

    QTimer tick_;
    QElapsedTimer clock_;
    Stage stage_ = Stage::start;
};

} // namespace

class UiDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "ui_driver.json")

public:
    QObject *create(const QString &key, const QString &) override
    {
        return key.compare(QLatin1String("sfcuidriver"), Qt::CaseInsensitive) == 0 ? new Driver : nullptr;
    }
};

#include "ui_driver.moc"
