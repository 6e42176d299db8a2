/*
 * Declares State, a QObject holding the open project's runtime settings: busy and closing flags,
 * online mode, file path, playback position and loop, display options, the active user and the
 * saved checksum. Each field has a getter and, for most fields, a setter with emitSignal
 * defaulting to true, so callers can change several fields quietly and announce them once. Signals
 * are coarse: most setters emit changed(), and a few emit a dedicated signal.
 */
#pragma once

#include <QObject>
#include <QStringList>

namespace ZKProject {

// The working state of the open project; never written to a project file.
class State : public QObject
{
    Q_OBJECT

public:
    State();

    // Sets every field but the active user, the seek position and the saved
    // checksum to its default; emits changed() then activeDrawingTimelineChanged().
    void reset(bool emitSignals = true);

    bool isBusy() const { return m_busy; }
    // The project history and StorageInterface::loadBusy raise this flag around loading and
    // restoring; loadBusy lowers it only if it raised it.
    void setBusy(bool busy, bool emitSignal = true);
    bool isClosing() const { return m_closing; }
    void setClosing(bool closing, bool emitSignal = true);
    int onlineMode() const { return m_onlineMode; }
    void setOnlineMode(int mode, bool emitSignal = true);
    const QString &projectFilePath() const { return m_projectFilePath; }
    void setProjectFilePath(const QString &path, bool emitSignal = true);
    bool showTranscriptOnVideo() const { return m_showTranscriptOnVideo; }
    void setShowTranscriptOnVideo(bool show, bool emitSignal = true);
    // writesProjectDocument compares this name with the project owner as an Id, so letter case
    // does not matter.
    const QString &activeUser() const { return m_activeUser; }
    void setActiveUser(const QString &user, bool emitSignal = true);
    double mediaDuration() const { return m_mediaDuration; }
    void setMediaDuration(double seconds, bool emitSignal = true);
    double currentPos() const { return m_currentPos; }
    void setCurrentPos(double seconds, bool emitSignal = true);
    bool isExportPlaybackActive() const { return m_exportPlaybackActive; }
    void setExportPlaybackActive(bool active, bool emitSignal = true);
    bool isLoopEnabled() const { return m_loopEnabled; }
    void setLoopEnabled(bool enabled, bool emitSignal = true);
    double loopLength() const { return m_loopLength; }
    void setLoopLength(double seconds, bool emitSignal = true);
    double loopStart() const { return m_loopStart; }
    void setLoopStart(double seconds, bool emitSignal = true);
    bool showHiddenUtterances() const { return m_showHiddenUtterances; }
    void setShowHiddenUtterances(bool show, bool emitSignal = true);
    double seekPos() const { return m_seekPos; }
    void setSeekPos(double seconds, bool emitSignal = true);
    const QString &activeDrawingTimeline() const { return m_activeDrawingTimeline; }
    void setActiveDrawingTimeline(const QString &timelineId, bool emitSignal = true);
    // This setter emits no signal, and reset leaves the saved checksum untouched.
    const QString &savedChecksum() const { return m_savedChecksum; }
    void setSavedChecksum(const QString &checksum) { m_savedChecksum = checksum; }
    const QStringList &displayedTimelineUsers() const { return m_displayedTimelineUsers; }
    void setDisplayedTimelineUsers(const QStringList &users);

signals:
    // Shared by most setters, so a receiver cannot tell from this signal alone which field
    // changed.
    void changed();
    void currentPosChanged();
    void activeUserChanged();
    void utterancesChanged();
    void seekPosChanged();
    void activeDrawingTimelineChanged();
    void displayedTimelineUsersChanged();

private:
    // These defaults match what reset assigns; m_seekPos, m_activeUser and m_savedChecksum are set
    // only here and by their setters.
    bool m_busy = false;
    bool m_closing = false;
    int m_onlineMode = 0;
    QString m_projectFilePath;
    bool m_showTranscriptOnVideo = true;
    QString m_activeUser;
    double m_mediaDuration = 0.0;
    double m_currentPos = 0.0;
    bool m_exportPlaybackActive = false;
    bool m_loopEnabled = false;
    // The default loop length is 6.0 seconds.
    double m_loopLength = 6.0;
    double m_loopStart = 0.0;
    bool m_showHiddenUtterances = true;
    double m_seekPos = 0.0;
    QString m_activeDrawingTimeline;
    QString m_savedChecksum;
    QStringList m_displayedTimelineUsers;
};

} // namespace ZKProject
