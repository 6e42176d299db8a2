#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class ZKSpeedPopup;
}

// The speed scale that the speed button opens: a small frameless translucent
// window with 2.0 at the top, 1.0 in the middle and 0.5 at the bottom. A
// click, a drag or the wheel picks a speed; speeds close to 1.0 snap to it.
class ZKSpeedPopup : public QWidget
{
    Q_OBJECT

public:
    explicit ZKSpeedPopup(QWidget *parent = nullptr);
    ~ZKSpeedPopup() override;

    // Snaps (0.9 < s < 1.1 gives 1.0), clamps to 1 / maximum ... maximum,
    // stores and emits speedChanged; a value equal to the current one does
    // nothing.
    void setSpeed(double speed);
    double speed() const { return m_speed; }
    double maximum() const { return m_maximum; }

    // Scale geometry for the popup's height: the maximum sits at y = 5, 1.0
    // in the middle and 1 / maximum at height - 5.
    int speedToY(double speed) const;
    double yToSpeed(double y) const;

signals:
    void speedChanged(double speed);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::unique_ptr<Ui::ZKSpeedPopup> m_ui;
    double m_speed = 1.0;
    double m_maximum = 2.0;
    bool m_dragging = false;
};
