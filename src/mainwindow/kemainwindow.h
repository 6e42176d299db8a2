#pragma once

#include <QMainWindow>
#include <QStringList>

#include <memory>

namespace Ui {
class KEMainWindow;
}

class PWLogWidget;
class QSettings;
class ZKSession;
class ZKSettings;
class ZKWaitWidget;

// The single main window. It owns the long-lived objects of the program for
// the whole run. Its definition is split by workflow: kemainwindow.cpp holds
// construction, teardown and menus.
class KEMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit KEMainWindow(QWidget *parent = nullptr);
    ~KEMainWindow() override;

    // Flushes the log, then runs the problem-report dialog with the files.
    void showSendReportDialog(const QStringList &reportFiles);

    ZKSession *session() const { return m_session; }
    PWLogWidget *logWidget() const { return m_logWidget; }
    ZKSettings *settings() const { return m_settings.get(); }
    ZKWaitWidget *waitWidget() const { return m_waitWidget; }
    // Path of the project file that is open; empty when none.
    QString projectFilePath() const;

public slots:
    // Opens a project file ("klpr", any case) that is not already the open
    // one; any other path is ignored. Returns whether a project was opened.
    bool openFile(const QString &path);
    // A later start handed over its first argument (possibly empty).
    void onSingleInstanceMessage(const QString &message);
    void showLogWindow();
    // Settings (kemainwindow_settings.cpp).
    void updateActionsShortcuts();
    void showSettings();
    // Tools (kemainwindow_tools.cpp).
    void openTranslationEditor();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslateUi();
    // Settings (kemainwindow_settings.cpp).
    void initSettings();
    void saveSettingsAtExit();
    // Project workflow (kemainwindow_project.cpp).
    bool openProject(const QString &path);

    std::unique_ptr<Ui::KEMainWindow> m_ui;
    std::unique_ptr<ZKSettings> m_settings;
    std::unique_ptr<QSettings> m_settingsStore;
    ZKSession *m_session = nullptr;
    PWLogWidget *m_logWidget = nullptr;
    ZKWaitWidget *m_waitWidget = nullptr;
};
