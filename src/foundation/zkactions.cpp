/*
 * Builds and holds the one set of Action objects for the program, keyed by id in a process-long
 * hash. actionTable lists the built-in rows in creation order; createActions feeds each row
 * through createAction, which either makes an Action or rewrites the existing one, and then
 * assignIcons gives every action an icon path recorded in a second hash. Lookups through action
 * and actions create the set on first use, so no explicit start-up call is needed. Icons are
 * loaded only through setIcon, which records the path that iconPath later returns.
 */
#include "zkactions.h"

#include "zkicons.h"
#include "zkimagetint.h"

#include <QCoreApplication>
#include <QHash>
#include <QKeySequence>

namespace ZKActions {

namespace {

// Untranslated title and its translator comment; the text is translated when the action is
// created, not when the table is built.
struct Title
{
    const char *source;
    const char *comment;
};

// One built-in action: id, untranslated group, title, whether it can be checked and its first
// check state, and an icon path.
struct Row
{
    int id;
    const char *group;
    Title title;
    bool checkable;
    bool checked;
    const char *icon; // null: none of its own
};

// Creation order of the actions.
const Row actionTable[] = {
    {23, "Transcription", QT_TRANSLATE_NOOP3("QObject", "Enable Transcribing", "Action title"), true, false, ZKIcons::subtitles},
    {21, "Transcription", QT_TRANSLATE_NOOP3("QObject", "Copy To Clipboard (CSV)", "Action title"), false, false, ZKIcons::contentCopy},
    {69, "Transcription", QT_TRANSLATE_NOOP3("QObject", "Copy To Clipboard (HTML Table)", "Action title"), false, false, ZKIcons::contentCopy},
    {68, "Transcription", QT_TRANSLATE_NOOP3("QObject", "Copy To Clipboard (Plain Text)", "Action title"), false, false, ZKIcons::contentCopy},
    {1, "Transcription", QT_TRANSLATE_NOOP3("QObject", "Enable Looping", "Action title"), true, false, ZKIcons::repeat},
    {2, "Transcription", QT_TRANSLATE_NOOP3("QObject", "Advance Loop Forward", "Action title"), false, false, ZKIcons::arrowForward},
    {3, "Transcription", QT_TRANSLATE_NOOP3("QObject", "Advance Loop Backward", "Action title"), false, false, ZKIcons::arrowBack},
    {4, "Transcription", QT_TRANSLATE_NOOP3("QObject", "Start New Utterance", "Action title"), false, false, ZKIcons::textsms},
    {5, "Transcription", QT_TRANSLATE_NOOP3("QObject", "Finish Utterance", "Action title"), false, false, ZKIcons::comment},
    {19, "Transcription", QT_TRANSLATE_NOOP3("QObject", "Show Transcripts On Video", "Action title"), true, false, ZKIcons::visibility},
    {32, "Playback", QT_TRANSLATE_NOOP3("QObject", "Clear Cache", "Action title"), false, false, ZKIcons::clear},
    {6, "Playback", QT_TRANSLATE_NOOP3("QObject", "Volume Up", "Action title"), false, false, ZKIcons::volumeUp},
    {7, "Playback", QT_TRANSLATE_NOOP3("QObject", "Volume Down", "Action title"), false, false, ZKIcons::volumeDown},
    {8, "Playback", QT_TRANSLATE_NOOP3("QObject", "Speed Up", "Action title"), false, false, ZKIcons::callMade},
    {9, "Playback", QT_TRANSLATE_NOOP3("QObject", "Speed Down", "Action title"), false, false, ZKIcons::callReceived},
    {10, "Playback", QT_TRANSLATE_NOOP3("QObject", "Seek Forward", "Action title"), false, false, ZKIcons::fastForward},
    {11, "Playback", QT_TRANSLATE_NOOP3("QObject", "Seek Backward", "Action title"), false, false, ZKIcons::fastRewind},
    {12, "Playback", QT_TRANSLATE_NOOP3("QObject", "Toggle Playback", "Action title"), false, false, ZKIcons::videoCollection},
    {35, "File", QT_TRANSLATE_NOOP3("QObject", "New Project", "Action title"), false, false, ZKIcons::insertDriveFile},
    {36, "File", QT_TRANSLATE_NOOP3("QObject", "Close Project", "Action title"), false, false, ZKIcons::cancel},
    {37, "File", QT_TRANSLATE_NOOP3("QObject", "Project Details", "Action title"), false, false, ZKIcons::info},
    {33, "File", QT_TRANSLATE_NOOP3("QObject", "Open Project", "Action title"), false, false, ZKIcons::folderOpen},
    {34, "File", QT_TRANSLATE_NOOP3("QObject", "Save Project", "Action title"), false, false, ZKIcons::save},
    {38, "File", QT_TRANSLATE_NOOP3("QObject", "Save Project As...", "Action title"), false, false, ZKIcons::save},
    {13, "File", QT_TRANSLATE_NOOP3("QObject", "Open Video or Audio", "Action title"), false, false, ZKIcons::videocam},
    {58, "File", QT_TRANSLATE_NOOP3("QObject", "Remove Video or Audio", "Action title"), false, false, ZKIcons::videocamOff},
    {31, "File", QT_TRANSLATE_NOOP3("QObject", "Open Online Video", "Action title"), false, false, nullptr},
    {25, "File", QT_TRANSLATE_NOOP3("QObject", "Export Movie Builder Video", "Action title"), false, false, ZKIcons::localMovies},
    {26, "File", QT_TRANSLATE_NOOP3("QObject", "Export Raw Data", "Action title"), false, false, ZKIcons::poll},
    {27, "File", QT_TRANSLATE_NOOP3("QObject", "Clear Timeline", "Action title"), false, false, ZKIcons::layersClear},
    {14, "File", QT_TRANSLATE_NOOP3("QObject", "Import Labels/Timeline", "Action title"), false, false, ZKIcons::fileDownload},
    {15, "File", QT_TRANSLATE_NOOP3("QObject", "Export Labels/Timeline", "Action title"), false, false, ZKIcons::fileUpload},
    {28, "File", QT_TRANSLATE_NOOP3("QObject", "Clear Transcript", "Action title"), false, false, ZKIcons::clearAll},
    {16, "File", QT_TRANSLATE_NOOP3("QObject", "Import Transcript", "Action title"), false, false, ZKIcons::fileDownload},
    {17, "File", QT_TRANSLATE_NOOP3("QObject", "Export Transcript (CSV)", "Action title"), false, false, ZKIcons::fileUpload},
    {70, "File", QT_TRANSLATE_NOOP3("QObject", "Export Transcript (Excel)", "Action title"), false, false, ZKIcons::fileUpload},
    {24, "File", QT_TRANSLATE_NOOP3("QObject", "Settings", "Action title"), false, false, ZKIcons::settings},
    {18, "Application", QT_TRANSLATE_NOOP3("QObject", "Close Application", "Action title"), false, false, ZKIcons::cancel},
    {22, "Help", QT_TRANSLATE_NOOP3("QObject", "About", "Action title"), false, false, ZKIcons::info},
    {64, "Help", QT_TRANSLATE_NOOP3("QObject", "Check for updates", "Action title"), false, false, ZKIcons::cached},
    {30, "Help", QT_TRANSLATE_NOOP3("QObject", "Report Problem", "Action title"), false, false, ZKIcons::bugReport},
    {20, "Timeline", QT_TRANSLATE_NOOP3("QObject", "Add Label", "Action title"), false, false, ZKIcons::playlistAdd},
    {39, "Online", QT_TRANSLATE_NOOP3("QObject", "Login", "Action title"), false, false, ZKIcons::accountBox},
    {40, "Online", QT_TRANSLATE_NOOP3("QObject", "Logout", "Action title"), false, false, ZKIcons::exitToApp},
    {41, "Online", QT_TRANSLATE_NOOP3("QObject", "Publish Project", "Action title"), false, false, ZKIcons::cloudQueue},
    {42, "Online", QT_TRANSLATE_NOOP3("QObject", "Edit Project's Users", "Action title"), false, false, ZKIcons::group},
    {43, "Online", QT_TRANSLATE_NOOP3("QObject", "Browse Online Projects", "Action title"), false, false, nullptr},
    {44, "Online", QT_TRANSLATE_NOOP3("QObject", "Save Changes To Online Project", "Action title"), false, false, ZKIcons::cloudUpload},
    {45, "Online", QT_TRANSLATE_NOOP3("QObject", "Refresh Online Project", "Action title"), false, false, ZKIcons::sync},
    {55, "Online", QT_TRANSLATE_NOOP3("QObject", "Passcode Manager", "Action title"), false, false, ZKIcons::receipt},
    {56, "Online", QT_TRANSLATE_NOOP3("QObject", "Join Project Using Passcode", "Action title"), false, false, ZKIcons::keyboard},
    {50, "Tools", QT_TRANSLATE_NOOP3("QObject", "Add Audio Track", "Action title"), false, false, ZKIcons::myLibraryMusic},
    {52, "Tools", QT_TRANSLATE_NOOP3("QObject", "Edit Audio Tracks", "Action title"), false, false, ZKIcons::queueMusic},
    {51, "Tools", QT_TRANSLATE_NOOP3("QObject", "Open Backup Folder", "Action title"), false, false, ZKIcons::folderOpen},
    {46, "View", QT_TRANSLATE_NOOP3("QObject", "Fullscreen", "Action title"), true, false, ZKIcons::fullscreen},
    {49, "View", QT_TRANSLATE_NOOP3("QObject", "Labels", "Action title"), true, true, nullptr},
    {48, "View", QT_TRANSLATE_NOOP3("QObject", "Movie Builder", "Action title"), true, true, nullptr},
    {47, "View", QT_TRANSLATE_NOOP3("QObject", "Transcript", "Action title"), true, true, nullptr},
    {57, "View", QT_TRANSLATE_NOOP3("QObject", "Multi-Project Workshop", "Action title"), false, false, ZKIcons::archive},
    {54, "View", QT_TRANSLATE_NOOP3("QObject", "Pending Uploads", "Action title"), false, false, ZKIcons::cloudUpload},
    {65, "View", QT_TRANSLATE_NOOP3("QObject", "Drawing Tools", "Action title"), true, false, ZKIcons::edit},
    {67, "View", QT_TRANSLATE_NOOP3("QObject", "Waveforms", "Action title"), true, true, nullptr},
    {66, "View", QT_TRANSLATE_NOOP3("QObject", "Drawings Label", "Action title"), true, false, nullptr},
    {53, "Tools", QT_TRANSLATE_NOOP3("QObject", "Simulate Crash", "Action title"), false, false, ZKIcons::report},
    {63, "Tools", QT_TRANSLATE_NOOP3("QObject", "Translation Editor", "Action title"), false, false, ZKIcons::translate},
    {61, "Edit", QT_TRANSLATE_NOOP3("QObject", "Undo", "Action title"), false, false, ZKIcons::undo},
    {62, "Edit", QT_TRANSLATE_NOOP3("QObject", "Redo", "Action title"), false, false, ZKIcons::redo},
};

// The tables live to the end of the process, like the actions: the actions
// must not be deleted after the application object has gone.
QHash<int, Action *> &actionsById()
{
    // Built on the first call and never deleted, so it is there whatever the order in which other
    // statics start and end.
    static auto *table = new QHash<int, Action *>();
    return *table;
}

QHash<int, QString> &iconPathsById()
{
    // Separate from the action hash: an id can have an action with no recorded icon path until
    // assignIcons fills it.
    static auto *table = new QHash<int, QString>();
    return *table;
}

} // namespace

// No parent object; the registry's hash is what keeps each Action reachable.
Action::Action() : QAction(nullptr) {}

Action *createAction(int id, const QString &group, const QString &title, const QString &name,
                     const QString &shortcut, bool checkable, bool checked)
{
    // Reusing the existing object keeps pointers held by buttons and menus valid; every field
    // below is overwritten, so a second call with id 46 and a new title renames the same
    // Fullscreen action.
    Action *created = actionsById().value(id);
    if (!created)
        created = new Action();
    created->group = group;
    created->setText(title);
    created->id = id;
    // An empty name falls back to the title, so the built-in rows, which pass no name, are named
    // by their translated titles.
    created->name = name.isEmpty() ? title : name;
    // The shortcut fires only while the focus is in a widget the action was added to or in one of
    // its children.
    created->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // An empty shortcut leaves whatever shortcut the object already had; it does not clear it.
    if (!shortcut.isEmpty())
        created->setShortcut(QKeySequence(shortcut));
    created->setCheckable(checkable);
    // The check state is written only for checkable actions, and is reset to the given value on
    // every call.
    if (checkable)
        created->setChecked(checked);
    actionsById().insert(id, created);
    return created;
}

void createActions(bool force)
{
    // An unforced call returns once anything is registered, even an action made directly by
    // createAction. A forced call runs every row again over the existing objects: titles are
    // translated anew, checkable actions go back to their table state (Labels checked, Fullscreen
    // unchecked) and shortcuts are kept.
    if (!actionsById().isEmpty() && !force)
        return;
    for (const Row &row : actionTable) {
        // The "QObject" context and the comment must match the QT_TRANSLATE_NOOP3 marks in the
        // table, which only flag the strings for extraction.
        createAction(row.id, QString::fromLatin1(row.group),
                     QCoreApplication::translate("QObject", row.title.source, row.title.comment),
                     QString(), QString(), row.checkable, row.checked);
    }
    // Icons come after all rows exist, since setIcon ignores ids without an action.
    assignIcons();
}

Action *action(int id)
{
    // The first lookup of any kind builds the built-in set; an id not registered yields null.
    createActions();
    return actionsById().value(id);
}

void setEnabled(int id, bool enabled)
{
    if (Action *found = action(id))
        found->setEnabled(enabled);
}

QList<Action *> actions()
{
    createActions();
    // In hash order, not the table's creation order.
    return actionsById().values();
}

void setIcon(int id, const QString &path)
{
    createActions();
    Action *target = actionsById().value(id);
    if (!target)
        return;
    // The path is recorded first, so iconPath returns it whatever tintedPixmap produces.
    iconPathsById().insert(id, path);
    target->setIcon(QIcon(tintedPixmap(path, Qt::black, QSize(-1, -1))));
    // A menu draws a checked entry's icon sunken in place of the check mark:
    // with only the empty placeholder, a checked toggle would show an empty box.
    target->setIconVisibleInMenu(!(target->isCheckable() && path == QLatin1String(ZKIcons::emptyIcon)));
}

void assignIcons()
{
    // First pass gives table rows their own icons; a row with a null icon gets the empty
    // placeholder here only if it is DrawingsLabel.
    for (const Row &row : actionTable) {
        if (row.icon)
            setIcon(row.id, QString::fromLatin1(row.icon));
        else if (row.id == DrawingsLabel)
            setIcon(row.id, QString::fromLatin1(ZKIcons::emptyIcon));
    }
    // Second pass covers the rest: every action still without a recorded path, such as Labels,
    // OpenOnlineVideo or an id made only through createAction, gets the empty placeholder. For
    // checkable ones like Labels this also hides the icon in menus, while OpenOnlineVideo keeps a
    // visible blank icon. On a forced rerun the first pass repeats, but this one skips ids
    // recorded before.
    const QList<int> ids = actionsById().keys();
    for (int id : ids) {
        if (!iconPathsById().contains(id))
            setIcon(id, QString::fromLatin1(ZKIcons::emptyIcon));
    }
}

QString iconPath(int id)
{
    // Empty string when setIcon never ran for the id.
    return iconPathsById().value(id);
}

} // namespace ZKActions
