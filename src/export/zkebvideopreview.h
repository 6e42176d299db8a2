#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "zkerror.h"
#include "zkexportbinentry.h"
#include "zkvideosplittersegment.h"

class QMimeData;
class ZKAudioOut;
#include "zksession.h"
class ZKVideoPlayer;

namespace ZKProject {
class Project;
}

namespace Ui {
class ZKEBVideoPreview;
}

// A preview pane of the workshop window: a workshop row dropped on it loads
// that entry's project (local file or online) into a project of the pane's
// own, opens the project's media in the pane's own player and plays only the
// entry's clips in an embedded player frame. The close button on the picture
// returns the pane to its drop hint.
class ZKEBVideoPreview : public QWidget
{
    Q_OBJECT

public:
    // Delay between a drop and the loading of its entry.
    static constexpr int kOpenDelayMs = 100;
    // How long the pane waits for its player's thread to stop.
    static constexpr int kStopWaitMs = 1000;
    // Code of the error for an online project while nobody is logged in.
    static constexpr int kNotLoggedInCode = -100;

    explicit ZKEBVideoPreview(QWidget *parent = nullptr);
    ~ZKEBVideoPreview() override;

    void setSession(ZKSession *session) { m_session = session; }
    ZKSession *session() const { return m_session; }
    ZKVideoPlayer *player() const { return m_player.get(); }
    // The project of the previewed entry; null before the first load.
    ZKProject::Project *project() const { return m_project.get(); }
    const QList<ZKVideoSplitterSegment> &intervals() const { return m_intervals; }
    int audioOutputCount() const { return int(m_audioOutputs.size()); }

    ZK::Error loadEntry(const ZKExportBinEntry &entry);
    // The clips of the entry in the project (start and end only).
    static ZK::Error entryIntervals(const ZKExportBinEntry &entry, ZKProject::Project *project,
                                    QList<ZKVideoSplitterSegment> &intervals);
    // The title line shown over the played clips.
    static QString titleFor(const ZKExportBinEntry &entry);

    // What a drop does with its data: when it came from a workshop tree whose
    // model has the dragged row's entry, schedules that entry and returns true.
    bool scheduleDroppedEntry(const QMimeData *data, QObject *source);

public slots:
    void onPlayerInitFinished(int code);
    void openScheduledEntry();
    void closeVideo();

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void stopPlayer();
    void deleteAudioOutputs();
    // Asks the service for a link to the project's video; a login first when
    // nobody is logged in.
    ZK::Error openOnlineVideo();
    // Waits until a login started by the login dialog has ended.
    void waitForLogin();

    ZKExportBinEntry m_scheduledEntry;
    bool m_loading = false;
    QPointer<ZKSession> m_session;
    std::unique_ptr<ZKVideoPlayer> m_player;
    QList<ZKAudioOut *> m_audioOutputs;
    QList<ZKVideoSplitterSegment> m_intervals;
    std::unique_ptr<ZKProject::Project> m_project;
    std::unique_ptr<Ui::ZKEBVideoPreview> m_ui;
};
