#pragma once

#include <QString>

class KEMainWindow;

// Steps of the main-window tests that go as a user goes: each drives the real
// window (its buttons, actions and dialogs) and fails the running test when
// the window does not follow; the caller checks QTest::currentTestFailed()
// before it goes on.
namespace KEMainWindowSteps {

// The window at 1280 x 800, shown and active.
void showActive(KEMainWindow &window);

// New Project with that title, from the start page's button or from the
// File menu's action; a question about unsaved changes is answered Discard.
void newProject(KEMainWindow &window, const QString &title, bool fromStartPage);

// Open Video or Audio with that file; returns when the player decodes it.
void openVideo(KEMainWindow &window, const QString &video);

// The player paused at that position, and the project's position there.
void pauseAt(KEMainWindow &window, double seconds);

// All of the above: the window shown and active, a new project from the
// start page, the video opened in it, the player paused at 1 s, and the
// window active again (the offscreen platform leaves it inactive after the
// file dialog; a desktop gives the activation back by itself).
void startWithVideo(KEMainWindow &window, const QString &video, const QString &title);

// Closes the window; a question about unsaved changes is answered Discard.
void closeDiscardingChanges(KEMainWindow &window);

} // namespace KEMainWindowSteps
