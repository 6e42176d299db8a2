#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace Ui {
class ZKConverterProgress;
}
class ZKVideoSplitter;

// A frameless progress strip with a STOP button that follows a running video
// splitter until it finishes.
class ZKConverterProgress : public QDialog
{
    Q_OBJECT

public:
    explicit ZKConverterProgress(QWidget *parent = nullptr);
    ~ZKConverterProgress() override;

    // Runs modally until the splitter reports finished() (STOP asks it to
    // stop, and a stopped splitter finishes too). Returns at once when the
    // splitter does not run.
    void run(ZKVideoSplitter *splitter);

private slots:
    void onTimer();

private:
    QTimer m_timer;
    QPointer<ZKVideoSplitter> m_splitter;
    std::unique_ptr<Ui::ZKConverterProgress> m_ui;
};
