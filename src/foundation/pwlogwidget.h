#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class PWLogWidget;
}

// Log window: shows every line the log posts to it (register it with
// PWLog::addReceiver).
class PWLogWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PWLogWidget(QWidget *parent = nullptr);
    ~PWLogWidget() override;

    bool event(QEvent *event) override;

private:
    std::unique_ptr<Ui::PWLogWidget> m_ui;
};
