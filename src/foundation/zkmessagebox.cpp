/*
 * Shows the program's message, question and error boxes, and places windows over their opener.
 * Each box is built by makeBox on a window chosen by boxOwnerWindow, and its standard buttons get
 * translated texts. runBox sizes it and runs it modally, and the box is then deleted through a
 * QPointer, so a box already destroyed along with its window is not deleted again. Each kind of
 * box writes its texts to the log. placeCentredOn is separate: it centres a window, frame
 * included, on an opener's window and keeps it inside that screen's available area.
 */
#include "zkmessagebox.h"

#include "zkappinfo.h"
#include "zklogstream.h"
#include "zkutils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace {

// Window title of a box whose title is empty.
QString windowTitleFor(const QString &title)
{
    return title.isEmpty() ? appDisplayName() : title;
}

QMessageBox::Icon iconFor(int icon)
{
    // Codes 1 to 4 pick an icon; 0 and any other number give no icon.
    switch (icon) {
    case 1: return QMessageBox::Information;
    case 2: return QMessageBox::Warning;
    case 3: return QMessageBox::Critical;
    case 4: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
    }
}

// The window a box belongs to: the modal window in front, else the opener's
// window while it is shown, else the active window.
QWidget *boxOwnerWindow(QWidget *opener)
{
    // A modal window in front wins even over a visible opener, so a box opened from a window
    // behind a dialog still sits above that dialog.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    if (opener && opener->window()->isVisible())
        return opener->window();
    // May be null when no window of the program is active; the box then becomes a top-level window
    // of its own.
    return QApplication::activeWindow();
}

// A box owned by its window, which may go away while the box runs: the
// pointer then reads null and the box is not deleted a second time.
QPointer<QMessageBox> makeBox(QWidget *opener, QMessageBox::Icon icon, const QString &title, const QString &text,
                              QMessageBox::StandardButtons buttons = QMessageBox::NoButton)
{
    // The box opens centred on its window and stays above it.
    return new QMessageBox(icon, windowTitleFor(title), text, buttons, boxOwnerWindow(opener));
}

// Runs the box. Its size is settled first: the box is placed over its opener
// with the size it has when it is shown.
int runBox(QMessageBox *box)
{
    // Polishing applies the style before adjustSize measures, so the computed size is the one that
    // is shown.
    box->ensurePolished();
    box->adjustSize();
    return box->exec();
}

} // namespace

QString standardButtonText(int buttonCode)
{
    switch (buttonCode) {
    case QMessageBox::Ok: return QCoreApplication::translate("QObject", "OK", "Button Text");
    case QMessageBox::Save: return QCoreApplication::translate("QObject", "Save", "Button Text");
    case QMessageBox::SaveAll: return QCoreApplication::translate("QObject", "Save All", "Button Text");
    case QMessageBox::Open: return QCoreApplication::translate("QObject", "Open", "Button Text");
    case QMessageBox::Yes: return QCoreApplication::translate("QObject", "Yes", "Button Text");
    case QMessageBox::YesToAll: return QCoreApplication::translate("QObject", "Yes To all", "Button Text");
    case QMessageBox::No: return QCoreApplication::translate("QObject", "No", "Button Text");
    case QMessageBox::NoToAll: return QCoreApplication::translate("QObject", "No To All", "Button Text");
    case QMessageBox::Abort: return QCoreApplication::translate("QObject", "Abort", "Button Text");
    case QMessageBox::Retry: return QCoreApplication::translate("QObject", "Retry", "Button Text");
    case QMessageBox::Ignore: return QCoreApplication::translate("QObject", "Ignore", "Button Text");
    case QMessageBox::Close: return QCoreApplication::translate("QObject", "Close", "Button Text");
    case QMessageBox::Cancel: return QCoreApplication::translate("QObject", "Cancel", "Button Text");
    case QMessageBox::Discard: return QCoreApplication::translate("QObject", "Discard", "Button Text");
    case QMessageBox::Help: return QCoreApplication::translate("QObject", "Help", "Button Text");
    case QMessageBox::Apply: return QCoreApplication::translate("QObject", "Apply", "Button Text");
    case QMessageBox::Reset: return QCoreApplication::translate("QObject", "Reset", "Button Text");
    case QMessageBox::RestoreDefaults:
        return QCoreApplication::translate("QObject", "Restore Defaults", "Button Text");
    default: return QString();
    }
}

namespace {

// Gives the box's standard buttons the texts of standardButtonText.
template <typename Box>
void translateStandardButtons(Box *box)
{
    if (!box)
        return;
    const QList<QAbstractButton *> buttons = box->buttons();
    for (QAbstractButton *button : buttons) {
        // A button with no standard role gives code 0, whose text is empty, so custom buttons keep
        // their own text.
        const QString text = standardButtonText(box->standardButton(button));
        if (!text.isEmpty())
            button->setText(text);
    }
}

} // namespace

void translateMessageBox(QMessageBox *box)
{
    translateStandardButtons(box);
}

void translateButtonBox(QDialogButtonBox *box)
{
    translateStandardButtons(box);
}

int showMessage(const QString &text, const QString &title, int icon, const QString &extraButtonText)
{
    return showMessage(nullptr, text, title, icon, extraButtonText);
}

int showMessage(QWidget *opener, const QString &text, const QString &title, int icon, const QString &extraButtonText)
{
    ZKLOG(0) << "Displaying message:\n\t" << title << "\n\t" << text;

    QPointer<QMessageBox> box = makeBox(opener, iconFor(icon), title, text);
    QPushButton *extra = nullptr;
    // The extra button is added before OK; clicking it makes the function return 0, and otherwise
    // the exec result is returned.
    if (!extraButtonText.isEmpty())
        extra = box->addButton(extraButtonText, QMessageBox::ActionRole);
    box->addButton(QMessageBox::Ok);
    translateMessageBox(box);
    const int result = runBox(box);
    // Read before deletion, and only while the box still exists; if its window took the box away,
    // extraChosen is false.
    const bool extraChosen = box && extra && box->clickedButton() == extra;
    // Deleting through a QPointer that reads null deletes nothing.
    delete box;
    if (extraChosen)
        return 0;
    return result;
}

int askQuestion(const QString &text, const QString &title, QMessageBox::StandardButtons buttons,
                QMessageBox::StandardButton defaultButton)
{
    return askQuestion(nullptr, text, title, buttons, defaultButton);
}

int askQuestion(QWidget *opener, const QString &text, const QString &title, QMessageBox::StandardButtons buttons,
                QMessageBox::StandardButton defaultButton)
{
    ZKLOG(0) << "Displaying question:\n\t" << title << "\n\t" << text;

    QPointer<QMessageBox> box = makeBox(opener, QMessageBox::Question, title, text, buttons);
    box->setDefaultButton(defaultButton);
    translateMessageBox(box);
    // The result is the StandardButton value exec returns, for example QMessageBox::Yes.
    const int result = runBox(box);
    delete box;

    ZKLOG(0) << "Displayed question - Selected button:" << result;
    return result;
}

void showError(const QString &text, const ZK::Error &error, const QString &title, int icon)
{
    showError(nullptr, text, error, title, icon);
}

void showError(QWidget *opener, const QString &text, const ZK::Error &error, const QString &title, int icon)
{
    QPointer<QMessageBox> box = makeBox(opener, iconFor(icon), title, text, QMessageBox::Ok);
    // Code 5 with message "Disk full" gives "Error code: 5\nDesc: Disk full". This appears in the
    // box's expandable details, not in its main text.
    const QString details = QCoreApplication::translate("QObject", "Error code:")
                            + QStringLiteral(" %1\n").arg(error.code)
                            + QCoreApplication::translate("QObject", "Desc:")
                            + QStringLiteral(" ") + error.message;
    box->setDetailedText(details);
    translateMessageBox(box);

    // Logged before the box runs, whereas a question's answer is logged after its box closes.
    ZKLOG(0) << "Displaying error:\n\t" << title << "\n\t" << text << "\n\t" << details;
    // The exec result is ignored because OK is the only button.
    runBox(box);
    delete box;
}

int showMessageWithBackupFolder(const QString &text)
{
    // Icon 1 is Information. showMessage returns 0 only when the extra button was clicked; any
    // other result is passed back unchanged.
    const int result = showMessage(text, QString(), 1,
                                   QCoreApplication::translate("QObject", "Open Backup Folder"));
    if (result != 0)
        return result;
    // The folder is opened only after the box has closed.
    showInFolder(videoBackupDir() + QLatin1Char('/'));
    return 0;
}

QWidget *frontWindow()
{
    // Uses the same choice as a box without an opener: the modal window, else the active window,
    // and may be null.
    return boxOwnerWindow(nullptr);
}

void placeCentredOn(QWidget *window, const QWidget *opener)
{
    if (!window || !opener)
        return;
    const QWidget *openerWindow = opener->window();
    // The size it shows at: what show() would give it, unless it was sized.
    window->ensurePolished();
    // WA_Resized is set once the window has been given a size explicitly; only a window that was
    // never sized is fitted to its contents, as show() would do.
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    // The window manager gives it a frame like the opener's.
    const QRect outer = openerWindow->frameGeometry();
    const QRect inner = openerWindow->geometry();
    // Frame widths come from the opener: an outer rectangle of 100,70 to 900,670 with an inner one
    // of 108,100 to 892,662 gives margins of 8, 30, 8 and 8.
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    // The window's size grown by those margins gives its outer rectangle, which is then centred on
    // the centre of the opener's outer rectangle.
    QRect placed(QPoint(0, 0), window->size().grownBy(frame));
    placed.moveCenter(outer.center());
    // Its title bar stays on the opener's screen.
    if (const QScreen *screen = openerWindow->screen()) {
        const QRect available = screen->availableGeometry();
        // Right and bottom are pulled in before left and top, so a window larger than the screen
        // ends with its top-left corner, and its title bar, on screen.
        if (placed.right() > available.right())
            placed.moveRight(available.right());
        if (placed.bottom() > available.bottom())
            placed.moveBottom(available.bottom());
        if (placed.left() < available.left())
            placed.moveLeft(available.left());
        if (placed.top() < available.top())
            placed.moveTop(available.top());
    }
    // For a top-level window, move() sets the position of its frame, so the top-left of the outer
    // rectangle is passed.
    window->move(placed.topLeft());
}
