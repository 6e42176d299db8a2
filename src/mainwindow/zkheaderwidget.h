#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <memory>

class QLabel;
class QMenu;
class QWidgetAction;
class ZKActionToolButton;

namespace Ui {
class ZKHeaderWidget;
}

// The blue bar across the top of the main window: the logo, the project title
// (opens the project details), white icon buttons bound to the main project,
// online, drawing and undo actions, a message that disappears after a while,
// badges counting pending uploads and workshop entries, the user's name with
// its menu (login, or the upload credit and logout) and the full-screen switch.
// Bound buttons follow their action's enabled state; the main window only
// feeds the bar with texts and counts.
class ZKHeaderWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZKHeaderWidget(QWidget *parent = nullptr);
    ~ZKHeaderWidget() override;

    // The title, trimmed and elided to the title button's maximum width less
    // 10 pixels; the whole title goes into the tool tip. It stays through
    // later changes of the Project Details action.
    void setProjectTitle(const QString &title);
    // Trimmed; an empty name reads "Not logged in".
    void setUserName(const QString &name);
    // Shows the text; it disappears after timeoutMs unless that is -1.
    void showMessage(const QString &text, int timeoutMs);
    // A red badge with the count on the pending-uploads and workshop icons;
    // a count of 0 or less shows the plain icon.
    void setPendingUploadsCount(int count);
    void setExportBinCount(int count);
    // Seconds of upload credit used and left; negative values are unknown.
    void setCreditInfo(int usedS, int leftS);
    // The menu of the drawings button; null or empty hides the button.
    void setDrawingsMenu(QMenu *menu);

public slots:
    void updateUndoRedoVisibility();
    void onMessageTimer();
    void onFullscreenToggled();
    void onLogoutActionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyProjectTitle();
    void setBadgeIcon(ZKActionToolButton *button, const QString &iconPath, int count);

    QColor m_background;
    QTimer m_messageTimer;
    QWidgetAction *m_creditAction = nullptr; // child of the bar
    QLabel *m_creditLabel = nullptr;         // owned by the credit action
    std::unique_ptr<QMenu> m_userMenu;
    std::unique_ptr<Ui::ZKHeaderWidget> m_ui;
    QString m_projectTitle;
    bool m_hasProjectTitle = false;
};
