#pragma once

#include <QList>
#include <QPoint>
#include <QWidget>

// A widget that records the mouse presses it receives (local positions).
class ZKPressRecorder : public QWidget
{
    Q_OBJECT

public:
    explicit ZKPressRecorder(QWidget *parent = nullptr);

    QList<QPoint> presses() const { return m_presses; }
    void clear() { m_presses.clear(); }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QList<QPoint> m_presses;
};
