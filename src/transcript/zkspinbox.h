#pragma once

#include <QSpinBox>

#include "zkkeyboardcontrol.h"

// A spin box that keeps every key press to itself, so none reaches its parent.
class ZKSpinBox : public QSpinBox, public ZKKeyboardControl
{
    Q_OBJECT

public:
    explicit ZKSpinBox(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
