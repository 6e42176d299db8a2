/*
 * Implements State's constructor, reset and setters. Each generated setter stores its value and,
 * unless emitSignal is false, emits exactly one signal. Most setters share changed(); position,
 * seek, active user, drawing timeline and hidden-utterance display each have a signal of their
 * own. setDisplayedTimelineUsers always emits both changed() and displayedTimelineUsersChanged().
 */
#include "zkprojectstate.h"

namespace ZKProject {

// No receiver can be connected yet, so the signals emitted by this reset reach nobody.
State::State() { reset(true); }

// Fields are assigned directly rather than through the setters, so no per-field signals fire; at
// most two signals follow, and none when emitSignals is false.
void State::reset(bool emitSignals)
{
    m_busy = false;
    m_closing = false;
    m_onlineMode = 0;
    m_projectFilePath.clear();
    m_showTranscriptOnVideo = true;
    m_mediaDuration = 0.0;
    m_currentPos = 0.0;
    m_exportPlaybackActive = false;
    m_loopEnabled = false;
    m_loopLength = 6.0;
    m_loopStart = 0.0;
    m_showHiddenUtterances = true;
    m_activeDrawingTimeline.clear();
    m_displayedTimelineUsers.clear();
    if (emitSignals) {
        emit changed();
        emit activeDrawingTimelineChanged();
    }
}

// The value is stored and the signal emitted even when the new value equals the old one.
#define ZK_STATE_SETTER(Setter, Type, member, signal)                                                                  \
    void State::Setter(Type value, bool emitSignal)                                                                    \
    {                                                                                                                  \
        member = value;                                                                                                \
        if (emitSignal)                                                                                                \
            emit signal();                                                                                             \
    }

// The busy flag brackets loads and restores; while it is set, the project history records nothing.
ZK_STATE_SETTER(setBusy, bool, m_busy, changed)
ZK_STATE_SETTER(setClosing, bool, m_closing, changed)
ZK_STATE_SETTER(setOnlineMode, int, m_onlineMode, changed)
ZK_STATE_SETTER(setProjectFilePath, const QString &, m_projectFilePath, changed)
ZK_STATE_SETTER(setMediaDuration, double, m_mediaDuration, changed)
ZK_STATE_SETTER(setLoopStart, double, m_loopStart, changed)
ZK_STATE_SETTER(setShowTranscriptOnVideo, bool, m_showTranscriptOnVideo, changed)
ZK_STATE_SETTER(setExportPlaybackActive, bool, m_exportPlaybackActive, changed)
ZK_STATE_SETTER(setLoopEnabled, bool, m_loopEnabled, changed)
ZK_STATE_SETTER(setLoopLength, double, m_loopLength, changed)
ZK_STATE_SETTER(setCurrentPos, double, m_currentPos, currentPosChanged)
ZK_STATE_SETTER(setSeekPos, double, m_seekPos, seekPosChanged)
ZK_STATE_SETTER(setActiveUser, const QString &, m_activeUser, activeUserChanged)
ZK_STATE_SETTER(setActiveDrawingTimeline, const QString &, m_activeDrawingTimeline, activeDrawingTimelineChanged)
ZK_STATE_SETTER(setShowHiddenUtterances, bool, m_showHiddenUtterances, utterancesChanged)

#undef ZK_STATE_SETTER

void State::setDisplayedTimelineUsers(const QStringList &users)
{
    m_displayedTimelineUsers = users;
    emit changed();
    emit displayedTimelineUsersChanged();
}

} // namespace ZKProject
