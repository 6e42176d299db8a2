/*
 * Decides when a window has stopped laying itself out. An application-wide event filter counts the
 * layout-request, resize, move, show and hide events that reach the window or its descendants
 * during each processEvents pass.
 */
#include "zklayoutsettle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace ZKTest {

namespace {

// Counts the layout work that reaches the window or a widget in it.
class LayoutWorkCounter : public QObject
{
public:
    explicit LayoutWorkCounter(QWidget *window) : m_window(window)
    {
        // The filter is installed on the application so that it sees events for every object,
        // including widgets created during layout.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~LayoutWorkCounter() override { QCoreApplication::instance()->removeEventFilter(this); }

    int takeCount()
    {
        const int count = m_count;
        m_count = 0;
        return count;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::LayoutRequest:
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
            if (watched->isWidgetType()) {
                auto *widget = static_cast<QWidget *>(watched);
                if (widget == m_window || m_window->isAncestorOf(widget))
                    ++m_count;
            }
            break;
        default:
            break;
        }
        // Returning false lets every event through; the counter only observes.
        return false;
    }

private:
    QWidget *m_window = nullptr;
    int m_count = 0;
};

} // namespace

QString settleLayout(QWidget *window, const std::function<QString()> &fault, int maxRounds)
{
    LayoutWorkCounter counter(window);
    int quietRounds = 0;
    // Round 0 is the window as it is now: the next event may paint it.
    for (int round = 0; round <= maxRounds; ++round) {
        if (round > 0) {
            QCoreApplication::processEvents();
            // Any counted event resets the streak. For example, counts of 3, 0, 1, 0, 0 settle in
            // the fifth round.
            quietRounds = counter.takeCount() == 0 ? quietRounds + 1 : 0;
        }
        if (fault) {
            const QString seen = fault();
            if (!seen.isEmpty())
                return QStringLiteral("round %1: %2").arg(round).arg(seen);
        }
        // The fault is checked before the quiet test, so a fault in the round that would have
        // settled is still reported.
        if (quietRounds == 2)
            return QString();
    }
    return QStringLiteral("the layout did not settle in %1 rounds").arg(maxRounds);
}

} // namespace ZKTest
