#pragma once

#include <QTableView>

#include "zkkeyboardcontrol.h"

// A table view that keeps every key press to itself, so none reaches its parent.
class ZKTableView : public QTableView, public ZKKeyboardControl
{
    Q_OBJECT

public:
    explicit ZKTableView(QWidget *parent = nullptr);
    ~ZKTableView() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
