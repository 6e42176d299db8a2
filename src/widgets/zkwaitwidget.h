#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

// Busy overlay for long operations that run on the interface thread while
// processing events: it covers a target widget, darkens it and writes a large
// text across it (wrapped, or smaller, where the target is too narrow for it),
// may disable it, and a tenth of a second after the start freezes the
// target's picture, so that nothing flickers until stop(): the overlay then
// paints the target as it looked at that moment under its veil. The target
// keeps painting all the while, so that what a closed window or popup
// uncovered is painted again at once (a target whose painting was switched
// off would keep their ghosts until stop()).
// Idle, the overlay has no parent and is hidden; the same instance is started
// and stopped many times.
class ZKWaitWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int freezeDelayMs = 100;
    // The text's size, the smallest it is drawn at to fit, and its margin
    // from the target's edges.
    static constexpr int kTextPixelSize = 30;
    static constexpr int kSmallestTextPixelSize = 10;
    static constexpr int kTextMarginPx = 8;

    explicit ZKWaitWidget(QWidget *parent = nullptr);

    // Covers the target (the overlay becomes its child) and shows the text;
    // disables the target when asked. A start while the overlay is up only
    // moves it (and its text); one stop ends both. False without a target.
    bool start(const QString &text, QWidget *target, bool disableTarget);
    // Hides the overlay; the target paints again, is enabled and gets the
    // focus. Without a target (never started, or the target is gone) it only
    // hides the overlay and emits waitFinished().
    bool stop();

    bool isActive() const { return m_active; }
    // Whether the target's picture is frozen (from a tenth of a second after
    // the start to the stop, or to a resize of the target).
    bool isFrozen() const { return !m_picture.isNull(); }
    QString text() const { return m_text; }
    QWidget *target() const { return m_target; }

signals:
    void waitStarted();
    void waitFinished();

public slots:
    void onTimer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void coverTarget();
    // Gives a target back its painting, its events and its enabled state.
    void releaseTarget(QWidget *target);
    void freeze();
    void unfreeze();

    QString m_text;
    bool m_active = false;
    QPointer<QWidget> m_target;
    QTimer m_freezeTimer;
    // The target as it looked when frozen; null while not frozen.
    QPixmap m_picture;
    bool m_grabbing = false;
};
