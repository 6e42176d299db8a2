#pragma once

#include <QDialog>
#include <QUrl>

#include <memory>

namespace Ui {
class ZKOnlineFileDialog;
}

// A test dialog that asks for the URL of a video to stream. The URL is typed
// in (the combo box is editable and starts empty).
class ZKOnlineFileDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ZKOnlineFileDialog(QWidget *parent = nullptr);
    ~ZKOnlineFileDialog() override;

    // Runs modally; the entered text as a URL when accepted, else an empty URL.
    QUrl getUrl();

private:
    std::unique_ptr<Ui::ZKOnlineFileDialog> m_ui;
};
