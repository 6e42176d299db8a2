#pragma once

#include <memory>

#include <QColor>
#include <QEventLoop>
#include <QList>
#include <QWidget>

namespace Ui {
class ZKQuickColorEdit;
}

// Popup colour picker for a label: a grid of the default label colours, a
// "Custom" cell opening the colour dialog, and "Apply". Runs its own event
// loop until Apply, Return or Enter confirms it, or Escape or a click elsewhere
// cancels it; then hides and deletes itself later.
class ZKQuickColorEdit : public QWidget
{
    Q_OBJECT

public:
    explicit ZKQuickColorEdit(QWidget *parent = nullptr);
    ~ZKQuickColorEdit() override;

    // pos is in the parent's coordinates. Blocks until the editor closes;
    // *confirmed tells whether the user confirmed. Returns the colour chosen
    // last (the given one when none was chosen).
    QColor pick(const QPoint &pos, const QColor &currentColor, bool *confirmed);

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void onApplyClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    static constexpr int columnCount = 5;
    static constexpr int rowCount = 6;

    QRect gridArea() const;
    // False when the editor was destroyed while the colour dialog ran.
    bool pickCustomColor();
    void endLoop(int result);

    QList<QColor> m_palette;
    QColor m_currentColor;
    // A mouse button was pressed since the editor opened: a double click from
    // then on is the user's own, not the rest of the one that opened it.
    bool m_pressedSinceOpening = false;
    // Shared with a running edit, so that the loop outlives an editor deleted
    // while it waits (its parent destroyed meanwhile).
    std::shared_ptr<QEventLoop> m_loop;
    Ui::ZKQuickColorEdit *m_ui = nullptr;
};
