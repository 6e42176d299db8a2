#pragma once

#include <memory>

#include <QEventLoop>
#include <QLineEdit>
#include <QSet>

// In-place editor of a label's hot key: one upper-case character, limited to
// the allowed keys; a key of another label is refused with a tooltip. Runs its
// own event loop until Return, Enter or a click elsewhere confirms it, or Escape
// cancels it; then hides and deletes itself later.
class ZKQuickKeyEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit ZKQuickKeyEdit(QWidget *parent = nullptr);
    ~ZKQuickKeyEdit() override;

    // allowedKeys empty: every key is allowed. usedKeys: the keys of the
    // timeline's other labels. The caller sets the geometry first. Blocks until
    // the editor closes; *confirmed is true only for a confirmed, non-empty key.
    // Returns the key, or the null character when the text is empty.
    QChar edit(QChar currentKey, const QSet<QChar> &allowedKeys, const QSet<QChar> &usedKeys, bool *confirmed);

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void onTextEdited();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void endLoop(int result);

    // Shared with a running edit, so that the loop outlives an editor deleted
    // while it waits (its parent destroyed meanwhile).
    std::shared_ptr<QEventLoop> m_loop;
    QSet<QChar> m_allowedKeys;
    QSet<QChar> m_usedKeys;
    QChar m_currentKey;
};
