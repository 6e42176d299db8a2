#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class KEAboutDialog;
}

// The About window: logo, version and build number, when the program was
// compiled and from which source revision, the FFmpeg credit, and buttons
// for the About Qt box, the About FFmpeg text and Close.
class KEAboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit KEAboutDialog(QWidget *parent = nullptr);
    ~KEAboutDialog() override;

    // "Version: <version>", with "    Build number: <n>" when n is above 0.
    static QString versionText(const QString &version, int buildNumber);
    // "Compiled on:" and "Revision:", each followed by its value on a line of
    // its own; an empty revision reads "(not specified)".
    static QString detailsText(const QString &compiledOn, const QString &revision);

public slots:
    // The path of the ffmpeg program and what it prints for -version and
    // -decoders, in a scrollable window.
    void aboutFFmpeg();

private:
    Ui::KEAboutDialog *m_ui = nullptr;
};
