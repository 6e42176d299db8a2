#pragma once

#include <QRect>
#include <QWidget>

class QMouseEvent;
class QPaintEvent;
class QWheelEvent;

// Small zoom slider: a grey ramp with a black marker whose value is a number of
// pixels per second on a logarithmic scale from 0.1 to 100.
class ZKTimeScaleWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZKTimeScaleWidget(QWidget *parent = nullptr);
    ~ZKTimeScaleWidget() override;

    double value() const { return m_value; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    bool isDragging() const { return m_dragging; }

    // Clamps, stores, repaints and emits valueChanged, also when unchanged.
    void setValue(double value);

    // The widget rectangle inset by 5 pixels on every side.
    QRect contentRect() const;
    // x of the marker's centre for a value (taken within [minimum, maximum]).
    int positionOfValue(double value) const;
    // Value under a mouse x, unclamped.
    double valueAtX(int x) const;

    // Ratio of one wheel step: 10 to the power of a twentieth of the range.
    double wheelFactor() const;

signals:
    void valueChanged(double value);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    double clamped(double value) const;
    void store(double value);

    double m_minExponent = -1.0;
    double m_maxExponent = 2.0;
    double m_value = 0.1;
    double m_minimum = 0.1;
    double m_maximum = 100.0;
    bool m_dragging = false;
};
