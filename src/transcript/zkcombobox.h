#pragma once

#include <QComboBox>

#include "zkkeyboardcontrol.h"

// A combo box that keeps every key press to itself, so none reaches its parent.
class ZKComboBox : public QComboBox, public ZKKeyboardControl
{
    Q_OBJECT

public:
    explicit ZKComboBox(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
