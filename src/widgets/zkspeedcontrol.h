#pragma once

#include "zkspeedpopup.h"

#include <QWidget>

// The speed button of the player row: shows the speed with two decimals and
// opens the speed popup above itself on a left press. Re-emits every speed
// the popup settles on.
class ZKSpeedControl : public QWidget
{
    Q_OBJECT

public:
    explicit ZKSpeedControl(QWidget *parent = nullptr);
    ~ZKSpeedControl() override;

    void setSpeed(double speed) { m_popup.setSpeed(speed); }
    double speed() const { return m_popup.speed(); }
    ZKSpeedPopup *popup() { return &m_popup; }
    bool isHovered() const { return m_hovered; }

public slots:
    void showPopup();

signals:
    void speedChanged(double speed);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    ZKSpeedPopup m_popup; // a window of its own, no parent widget
    bool m_hovered = false;
};
