#pragma once

#include <QAction>
#include <QList>
#include <QString>

// The program-wide registry of user actions. Every command of a menu, button
// or shortcut is one action with a fixed id, created once for the whole run
// and looked up by id. Shortcuts come from the keyboard settings group.
namespace ZKActions {

// The ids of the built-in actions.
enum ActionId {
    EnableTranscribing = 23,
    CopyToClipboardCSV = 21,
    CopyToClipboardHTMLTable = 69,
    CopyToClipboardPlainText = 68,
    EnableLooping = 1,
    AdvanceLoopForward = 2,
    AdvanceLoopBackward = 3,
    StartNewUtterance = 4,
    FinishUtterance = 5,
    ShowTranscriptsOnVideo = 19,
    ClearCache = 32,
    VolumeUp = 6,
    VolumeDown = 7,
    SpeedUp = 8,
    SpeedDown = 9,
    SeekForward = 10,
    SeekBackward = 11,
    TogglePlayback = 12,
    NewProject = 35,
    CloseProject = 36,
    ProjectDetails = 37,
    OpenProject = 33,
    SaveProject = 34,
    SaveProjectAs = 38,
    OpenVideoOrAudio = 13,
    RemoveVideoOrAudio = 58,
    OpenOnlineVideo = 31,
    ExportMovieBuilderVideo = 25,
    ExportRawData = 26,
    ClearTimeline = 27,
    ImportLabelsTimeline = 14,
    ExportLabelsTimeline = 15,
    ClearTranscript = 28,
    ImportTranscript = 16,
    ExportTranscriptCSV = 17,
    ExportTranscriptExcel = 70,
    Settings = 24,
    CloseApplication = 18,
    About = 22,
    CheckForUpdates = 64,
    ReportProblem = 30,
    AddLabel = 20,
    Login = 39,
    Logout = 40,
    PublishProject = 41,
    EditProjectUsers = 42,
    BrowseOnlineProjects = 43,
    SaveChangesToOnlineProject = 44,
    RefreshOnlineProject = 45,
    PasscodeManager = 55,
    JoinProjectUsingPasscode = 56,
    AddAudioTrack = 50,
    EditAudioTracks = 52,
    OpenBackupFolder = 51,
    Fullscreen = 46,
    Labels = 49,
    MovieBuilder = 48,
    Transcript = 47,
    MultiProjectWorkshop = 57,
    PendingUploads = 54,
    DrawingTools = 65,
    Waveforms = 67,
    DrawingsLabel = 66,
    SimulateCrash = 53,
    TranslationEditor = 63,
    Undo = 61,
    Redo = 62,
};

class Action : public QAction
{
    Q_OBJECT

public:
    Action();

    int id = 0;
    QString group; // untranslated group name
    QString name;  // the given name, or the translated title
};

// Creates the action of the id, or updates the existing one in place.
Action *createAction(int id, const QString &group, const QString &title, const QString &name,
                     const QString &shortcut, bool checkable, bool checked);
// Creates every built-in action when the registry is empty, or again when forced.
void createActions(bool force = false);
// The action of the id, null when there is none.
Action *action(int id);
// Enables or disables the action of the id; nothing when there is none.
void setEnabled(int id, bool enabled);
QList<Action *> actions();
// Gives the action the picture at the path, tinted black.
void setIcon(int id, const QString &path);
void assignIcons();
// The icon path last given to the action; empty when none.
QString iconPath(int id);

} // namespace ZKActions
