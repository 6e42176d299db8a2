/*
 * Builds the blue top bar from its designer form. It binds each ZKActionToolButton to a registered
 * action, then restyles every one in a single pass: white icon only, scaled by uiScale(), hidden
 * while disabled. Action signals keep the user menu, the undo/redo visibility, the full-screen
 * icon and the project title current. The main window only pushes texts and counts through the
 * setters, and paintEvent draws the blue fill and the bottom line.
 */
#include "zkheaderwidget.h"
#include "ui_zkheaderwidget.h"

#include "zkactions.h"
#include "zkactiontoolbutton.h"
#include "zkappinfo.h"
#include "zkicons.h"
#include "zkimagetint.h"
#include "zkutils.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QWidgetAction>

#include <cmath>

namespace {

const QColor kWhite(Qt::white);

// Bar icons are tinted white so they show against the blue background.
QPixmap whitePixmap(const QString &path)
{
    return tintedPixmap(path, kWhite, QSize(-1, -1));
}

} // namespace

ZKHeaderWidget::ZKHeaderWidget(QWidget *parent)
    : QWidget(parent), m_userMenu(std::make_unique<QMenu>()), m_ui(std::make_unique<Ui::ZKHeaderWidget>())
{
    m_ui->setupUi(this);
    m_messageTimer.setObjectName(QStringLiteral("messageTimer"));
    m_messageTimer.setParent(this);

    const double scale = uiScale();
    // The form's minimum size is the logo size at scale 1; for example 32×32 at a scale of 1.5
    // becomes a fixed 48×48.
    const QSize logoSize = m_ui->la_icon->minimumSize();
    m_ui->la_icon->setPixmap(appLogoPixmap());
    m_ui->la_icon->setFixedSize(int(std::lround(logoSize.width() * scale)), int(std::lround(logoSize.height() * scale)));

    // The label is wrapped in a QWidgetAction so it can be a menu entry; setDefaultWidget hands
    // ownership of the label to the action.
    m_creditLabel = new QLabel(this);
    m_creditLabel->setObjectName(QStringLiteral("la_credit"));
    m_creditAction = new QWidgetAction(this);
    m_creditAction->setDefaultWidget(m_creditLabel);

    // A change of Logout rebuilds the user menu, and a change of Close Project shows or hides
    // undo/redo.
    connect(ZKActions::action(ZKActions::Logout), &QAction::changed, this, &ZKHeaderWidget::onLogoutActionChanged);
    connect(ZKActions::action(ZKActions::CloseProject), &QAction::changed, this,
            &ZKHeaderWidget::updateUndoRedoVisibility);

    // Painted by paintEvent; the stylesheet below only styles the buttons and labels.
    m_background = QColor(0, 109, 185);
    // Under the mouse and pressed, a button lightens the bar's blue: the style's
    // own light panel would put the white texts on white.
    setStyleSheet(QStringLiteral("QToolButton { color:white;height:30px;}\n.QLabel { color:white;}\n"
                                 "QToolButton:hover, QToolButton:pressed { background-color: rgba(255, 255, 255, 60);"
                                 " border: none; border-radius: 3px; }\n"));

    m_ui->btn_project->setAction(ZKActions::action(ZKActions::ProjectDetails));
    // Runs after the button's own refresh, which empties the title.
    connect(ZKActions::action(ZKActions::ProjectDetails), &QAction::changed, this, &ZKHeaderWidget::applyProjectTitle);
    // The menu starts with Login only; onLogoutActionChanged rebuilds it whenever Logout changes.
    m_userMenu->addAction(ZKActions::action(ZKActions::Login));
    m_ui->btn_user->setMenu(m_userMenu.get());
    m_ui->btn_drawingTools->setAction(ZKActions::action(ZKActions::DrawingTools));
    m_ui->btn_exportBin->setAction(ZKActions::action(ZKActions::MultiProjectWorkshop));
    m_ui->btn_uploads->setAction(ZKActions::action(ZKActions::PendingUploads));
    m_ui->btn_save->setAction(ZKActions::action(ZKActions::SaveProject));
    m_ui->btn_close->setAction(ZKActions::action(ZKActions::CloseProject));
    m_ui->btn_saveOnline->setAction(ZKActions::action(ZKActions::SaveChangesToOnlineProject));
    m_ui->btn_refreshOnline->setAction(ZKActions::action(ZKActions::RefreshOnlineProject));
    m_ui->btn_fullscreen->setAction(ZKActions::action(ZKActions::Fullscreen));
    m_ui->btn_onlineUsers->setAction(ZKActions::action(ZKActions::EditProjectUsers));
    m_ui->btn_publish->setAction(ZKActions::action(ZKActions::PublishProject));
    m_ui->btn_undo->setAction(ZKActions::action(ZKActions::Undo));
    m_ui->btn_redo->setAction(ZKActions::action(ZKActions::Redo));

    // This pass reaches every ZKActionToolButton child, including those not bound above. Icon
    // sizes are scaled, and each width is the scaled icon width plus 12; for example 24 px at
    // scale 1.25 gives a 30 px icon and a 42 px button.
    const QList<ZKActionToolButton *> buttons = findChildren<ZKActionToolButton *>();
    for (ZKActionToolButton *button : buttons) {
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setUseActionText(false);
        button->setUseActionIcon(false);
        if (QAction *action = button->action()) {
            // Only registered actions have an id for iconPath; a button bound to any other action
            // keeps its own icon.
            if (auto *registered = qobject_cast<ZKActions::Action *>(action))
                button->setIcon(QIcon(whitePixmap(ZKActions::iconPath(registered->id))));
        }
        button->setHideWhenDisabled(true);
        const QSize iconSize = button->iconSize();
        const QSize scaled(int(std::lround(iconSize.width() * scale)), int(std::lround(iconSize.height() * scale)));
        button->setIconSize(scaled);
        button->setFixedWidth(scaled.width() + 12);
        // Re-applies the action's current state at once, now that the button settings above have
        // changed after setAction.
        button->onActionChanged();
    }

    // Undo and redo stay shown while disabled; instead they follow whether a project is open,
    // through updateUndoRedoVisibility.
    m_ui->btn_undo->setHideWhenDisabled(false);
    m_ui->btn_redo->setHideWhenDisabled(false);
    m_ui->btn_user->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_ui->btn_user->setMaximumWidth(200);
    m_ui->btn_user->setIcon(QIcon(whitePixmap(QString::fromLatin1(ZKIcons::accountBox))));
    // The title button's 200 px maximum is the width that applyProjectTitle elides against.
    m_ui->btn_project->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_ui->btn_project->setMaximumWidth(200);
    // Without a menu of drawings there is nothing to open.
    m_ui->btn_drawings->hide();

    m_messageTimer.setSingleShot(true);
    connect(&m_messageTimer, &QTimer::timeout, this, &ZKHeaderWidget::onMessageTimer);
    connect(ZKActions::action(ZKActions::Fullscreen), &QAction::toggled, this, &ZKHeaderWidget::onFullscreenToggled);
    // Called once so the icon matches the action's checked state at start.
    onFullscreenToggled();

    m_ui->la_msg->clear();
    m_messageTimer.stop();
    m_ui->la_msg->show();

    updateUndoRedoVisibility();
    // An empty name makes the user button read "Not logged in" from the start.
    setUserName(QString());
}

ZKHeaderWidget::~ZKHeaderWidget() = default;

void ZKHeaderWidget::setProjectTitle(const QString &title)
{
    // Until a title has been set, applyProjectTitle leaves the button text to the action.
    m_projectTitle = title.trimmed();
    m_hasProjectTitle = true;
    applyProjectTitle();
}

void ZKHeaderWidget::applyProjectTitle()
{
    if (!m_hasProjectTitle)
        return;
    ZKActionToolButton *button = m_ui->btn_project;
    const QFontMetrics metrics(button->font());
    // With the 200 px maximum set in the constructor, the title is cut to 190 px and ends in an
    // ellipsis.
    button->setTextForced(metrics.elidedText(m_projectTitle, Qt::ElideRight, button->maximumWidth() - 10));
    QAction *details = ZKActions::action(ZKActions::ProjectDetails);
    // The tool tip is the action's text, then a line break, then the untrimmed-length title; if
    // the action is missing, the first line is empty.
    button->setToolTip((details ? details->text() : QString()) + QLatin1Char('\n') + m_projectTitle);
}

void ZKHeaderWidget::setUserName(const QString &name)
{
    const QString trimmed = name.trimmed();
    m_ui->btn_user->setTextForced(trimmed.isEmpty() ? tr("Not logged in") : trimmed);
}

void ZKHeaderWidget::showMessage(const QString &text, int timeoutMs)
{
    m_ui->la_msg->setText(text);
    // A new message cancels the hide timer of the previous one.
    m_messageTimer.stop();
    if (timeoutMs != -1)
        m_messageTimer.start(timeoutMs);
    m_ui->la_msg->show();
}

void ZKHeaderWidget::setPendingUploadsCount(int count)
{
    setBadgeIcon(m_ui->btn_uploads, QString::fromLatin1(ZKIcons::cloudUpload), count);
}

void ZKHeaderWidget::setExportBinCount(int count)
{
    setBadgeIcon(m_ui->btn_exportBin, QString::fromLatin1(ZKIcons::archive), count);
}

void ZKHeaderWidget::setBadgeIcon(ZKActionToolButton *button, const QString &iconPath, int count)
{
    // The icon is scaled to the button's icon size, ignoring the aspect ratio, so the badge always
    // lands in the icon's bottom-right corner.
    QImage image = tintedImage(iconPath, kWhite, QSize(-1, -1))
                       .scaled(button->iconSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (count > 0) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // A 12×12 circle in the corner; with a 30×30 icon it spans from (18,18) to the edge.
        const QRect badge(image.width() - 12, image.height() - 12, 12, 12);
        painter.setPen(Qt::red);
        painter.setBrush(Qt::red);
        painter.drawEllipse(badge);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, QString::number(count));
    }
    button->setIcon(QIcon(QPixmap::fromImage(image)));
}

void ZKHeaderWidget::setCreditInfo(int usedS, int leftS)
{
    m_creditLabel->setMargin(5);
    // A negative number of seconds reads "(not set)" instead of a time.
    const auto format = [](int seconds) { return seconds >= 0 ? formatTime(seconds, false) : tr("(not set)"); };
    m_creditLabel->setText(tr("Time used: %1\nTime left: %2").arg(format(usedS), format(leftS)));
    m_creditLabel->adjustSize();
    // Rebuilds the user menu from the current visibility of Logout, so the credit entry appears
    // only while logged in.
    onLogoutActionChanged();
}

void ZKHeaderWidget::setDrawingsMenu(QMenu *menu)
{
    // Both a null menu and a menu without actions hide the button.
    if (!menu || menu->actions().isEmpty()) {
        m_ui->btn_drawings->hide();
        return;
    }
    // InstantPopup opens the menu on any click of the button. The button does not take ownership
    // of the menu, so the caller keeps it.
    m_ui->btn_drawings->setPopupMode(QToolButton::InstantPopup);
    m_ui->btn_drawings->setIcon(QIcon(whitePixmap(QString::fromLatin1(ZKIcons::gesture))));
    m_ui->btn_drawings->setMenu(menu);
    m_ui->btn_drawings->show();
}

void ZKHeaderWidget::updateUndoRedoVisibility()
{
    QAction *close = ZKActions::action(ZKActions::CloseProject);
    // A missing Close Project action counts as no open project.
    const bool projectOpen = close && close->isEnabled();
    m_ui->btn_undo->setVisible(projectOpen);
    m_ui->btn_redo->setVisible(projectOpen);
}

void ZKHeaderWidget::onMessageTimer()
{
    m_ui->la_msg->hide();
}

void ZKHeaderWidget::onFullscreenToggled()
{
    QAction *fullscreen = ZKActions::action(ZKActions::Fullscreen);
    // A missing action counts as unchecked, which shows the enter-full-screen icon.
    const bool checked = fullscreen && fullscreen->isChecked();
    m_ui->btn_fullscreen->setIcon(
        QIcon(whitePixmap(QString::fromLatin1(checked ? ZKIcons::fullscreenExit : ZKIcons::fullscreen))));
}

void ZKHeaderWidget::onLogoutActionChanged()
{
    // QMenu::clear() deletes only the actions the menu itself owns. The credit action and the
    // registered actions are removed without being deleted, so they can be added back.
    m_userMenu->clear();
    QAction *logout = ZKActions::action(ZKActions::Logout);
    // A visible Logout action means someone is logged in: the credit label and Logout. Otherwise
    // only Login is offered.
    if (logout && logout->isVisible()) {
        m_creditAction->setVisible(true);
        m_userMenu->addAction(m_creditAction);
        m_userMenu->addAction(logout);
    } else {
        m_userMenu->addAction(ZKActions::action(ZKActions::Login));
    }
}

void ZKHeaderWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    painter.setPen(Qt::black);
    // A one-pixel black line along the bottom row separates the bar from the content below it.
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}
