#pragma once

#include <functional>

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "zkapplication.h"

namespace ZKTest {

// How a popup editor's local loop ended.
struct PopupEditorRun
{
    bool confirmed = false;
    bool keysOffInLoop = false;
    bool hiddenAfter = false;
    bool deletedLater = false;
};

// Calls `edit` (the editor's blocking edit call) with `action` run inside the
// editor's loop, and records in `run` how the editor ended. Escape ends a loop
// that the action failed to end.
template <typename Editor>
void runPopupEditor(ZKApplication *app, Editor *created, PopupEditorRun &run,
                    const std::function<void(Editor *)> &action, const std::function<void(Editor *)> &edit)
{
    const QPointer<Editor> editor = created;
    QTimer::singleShot(0, editor, [&run, &action, app, editor] {
        run.keysOffInLoop = !app->globalKeysEnabled;
        action(editor);
    });
    QTimer::singleShot(5000, editor, [editor] { QTest::keyClick(editor, Qt::Key_Escape); });
    edit(editor);
    run.hiddenAfter = editor && editor->isHidden();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    run.deletedLater = editor.isNull();
}

} // namespace ZKTest
