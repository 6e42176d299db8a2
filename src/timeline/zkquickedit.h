#pragma once

#include <memory>

#include <QEventLoop>
#include <QLineEdit>

// In-place editor of a label's name. Runs its own event loop until Return,
// Enter, loss of focus or a click elsewhere confirms it, or Escape cancels it;
// then hides and deletes itself later.
class ZKQuickEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit ZKQuickEdit(QWidget *parent = nullptr);
    ~ZKQuickEdit() override;

    // The caller sets the text and geometry first. Blocks until the editor
    // closes; *confirmed tells whether the user confirmed. Returns the text
    // either way.
    QString edit(bool *confirmed);

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void onEditingFinished();

private:
    void endLoop(int result);

    // Shared with a running edit, so that the loop outlives an editor deleted
    // while it waits (its parent destroyed meanwhile).
    std::shared_ptr<QEventLoop> m_loop;
};
