#pragma once

#include "zkerror.h"

#include <QMessageBox>
#include <QString>

class QDialogButtonBox;
class QWidget;

// Logged message boxes: each writes what it shows to the log, then runs a
// modal box over the window in front (the modal one, else the active one),
// centred on it. An empty title shows the product name as window
// title. Interface thread only.
//
// Icon numbers: 0 none, 1 information, 2 warning, 3 critical, 4 question.

// A notice with OK and, when extraButtonText is not empty, one more button in
// the action role. Returns 1024 (OK) or 0 (the extra button).
int showMessage(const QString &text, const QString &title = QString(), int icon = 1,
                const QString &extraButtonText = QString());

// A question with the question icon; returns the code of the chosen button
// (the code the box gives for Escape when closed with it).
int askQuestion(const QString &text, const QString &title,
                QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// A notice whose details show the error's code and message.
void showError(const QString &text, const ZK::Error &error, const QString &title = QString(), int icon = 3);

// The same boxes over the opener's window, for a workflow of that window: no
// window of the program is active for a moment after a file dialog or another
// box closed (the window manager gives the opener its focus back only
// later), and a box over the window in front would then have no parent and
// open in the middle of the screen. A modal window in front still takes the
// box; an opener that is not shown leaves it to the window in front.
int showMessage(QWidget *opener, const QString &text, const QString &title = QString(), int icon = 1,
                const QString &extraButtonText = QString());
int askQuestion(QWidget *opener, const QString &text, const QString &title,
                QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
void showError(QWidget *opener, const QString &text, const ZK::Error &error, const QString &title = QString(),
               int icon = 3);

// A notice with "Open Backup Folder"; that button opens the video backup folder
// and gives 0, OK gives 1024.
int showMessageWithBackupFolder(const QString &text);

// Translated text of a standard button code (context "QObject", disambiguation
// "Button Text"); empty for other codes and for combinations.
QString standardButtonText(int buttonCode);

// Relabel the standard buttons with standardButtonText; other buttons keep theirs.
void translateMessageBox(QMessageBox *box);
void translateButtonBox(QDialogButtonBox *box);

// Moves a window that has no parent, before it is shown, so that it opens
// centred on the opener's window, with the size it will show at and the
// frame the opener's window has, inside the opener's screen. Nothing happens
// without an opener.
void placeCentredOn(QWidget *window, const QWidget *opener);

// The window in front, which a window without parent belongs to: the modal
// window in front, else the active one; null when there is none.
QWidget *frontWindow();
