/*
 * Checks how the main window loads, applies and saves its settings file, and how it runs two of
 * its dialogs. Each test builds its own KEMainWindow, and init deletes settings.ini first, so a
 * window starts from defaults unless the test wrote the file before constructing it. File contents
 * are checked either as raw bytes or through a Python configparser script, so the format is judged
 * by a reader other than the program's own. Modal dialogs are answered by a ZKModalAnswer set up
 * before the call that opens them. initTestCase writes translation-table files beside the
 * executable for the last test.
 */
#include "kemainwindow.h"
#include "zkactions.h"
#include "zkmodalanswer.h"
#include "zksession.h"
#include "zksettings.h"
#include "zktestpython.h"
#include "zktranslationeditor.h"
#include "zkutils.h"
#include "zkwaitwidget.h"
#include "zkwritelimit.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

QString settingsPath()
{
    return dataDir() + QStringLiteral("/settings.ini");
}

void writeSettingsFile(const QByteArray &bytes)
{
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Returns F35 when no action has that id, so a missing action fails both the comparisons with a
// set shortcut and those with an empty one.
QKeySequence shortcutOf(int id)
{
    ZKActions::Action *action = ZKActions::action(id);
    return action ? action->shortcut() : QKeySequence(QStringLiteral("F35"));
}

} // namespace

class TestKEMainWindowSettings : public QObject
{
    Q_OBJECT

private:
    QString m_tablesDir;
    bool m_madeTablesDir = false;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void freshStartAppliesDefaultShortcuts();
    void storedChoicesAreApplied();
    void copiedKeyboardGroupReappliesShortcuts();
    void exitSavesSettingsAndUserName();
    void showSettingsSaves();
    void failedSaveKeepsTheFile();
    void aboutActionRunsTheAboutBox();
    void translationEditorRunsUnderTheBusyOverlay();
};

void TestKEMainWindowSettings::initTestCase()
{
    // The translation tables beside this program: made here, removed at the end.
    m_tablesDir = QCoreApplication::applicationDirPath() + QStringLiteral("/trans_csv");
    QDir(m_tablesDir).removeRecursively(); // left by an interrupted run
    QVERIFY(QDir().mkpath(m_tablesDir));
    m_madeTablesDir = true;
    // Every file gets the same content; only the names matter. There are three .csv names in mixed
    // case, a .txt file and, below, a directory named sub.csv, so the editor's list shows which
    // entries it takes.
    const QByteArray table("\"Language name:\",\"X\"\n\"C\",\"M\",\"S\",\"T\"\n\"c\",\"m\",\"s\",\"t\"\n");
    for (const QString &name : {QStringLiteral("kelvane_pt.csv"), QStringLiteral("kelvane_de.csv"),
                                QStringLiteral("notes.txt"), QStringLiteral("kelvane_fr.CSV")}) {
        QFile file(m_tablesDir + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(table);
    }
    QVERIFY(QDir(m_tablesDir).mkdir(QStringLiteral("sub.csv")));
}

void TestKEMainWindowSettings::cleanupTestCase()
{
    if (m_madeTablesDir)
        QDir(m_tablesDir).removeRecursively();
}

void TestKEMainWindowSettings::init()
{
    // Each test starts without a settings file, so the window constructed next uses its defaults.
    QFile::remove(settingsPath());
}

void TestKEMainWindowSettings::freshStartAppliesDefaultShortcuts()
{
    KEMainWindow window;
    // The window's settings object is the process-wide instance, and it reads settings.ini in the
    // data directory.
    QCOMPARE(ZKSettings::instance(), window.settings());
    QCOMPARE(window.settings()->settings()->fileName(), settingsPath());
    QCOMPARE(shortcutOf(ZKActions::TogglePlayback), QKeySequence(QStringLiteral("CTRL+SHIFT+SPACE")));
    QCOMPARE(shortcutOf(ZKActions::StartNewUtterance), QKeySequence(QStringLiteral("CTRL+SHIFT+RETURN")));
    QCOMPARE(shortcutOf(ZKActions::FinishUtterance), QKeySequence(QStringLiteral("CTRL+SHIFT+RETURN")));
    QCOMPARE(shortcutOf(ZKActions::Undo), QKeySequence(QStringLiteral("CTRL+Z")));
    // Empty by default: no key sequence at all.
    QCOMPARE(shortcutOf(ZKActions::OpenVideoOrAudio), QKeySequence());
    // Every action is added to the main window, so its shortcut works inside it.
    const QList<QAction *> held = window.actions();
    for (ZKActions::Action *action : ZKActions::actions())
        QVERIFY(held.contains(action));
    QCOMPARE(window.session()->username(), QString());
}

void TestKEMainWindowSettings::storedChoicesAreApplied()
{
    // An empty Action12 clears the playback shortcut and Action13 sets the open shortcut, as the
    // checks below show. An action with no stored entry keeps its default, as EnableLooping does.
    writeSettingsFile("[KeyboardSettings]\n"
                      "Action12=\n"
                      "Action13=CTRL+O\n"
                      "[UserInfoSettings]\n"
                      "username=alice\n");
    KEMainWindow window;
    QCOMPARE(shortcutOf(ZKActions::TogglePlayback), QKeySequence());
    QCOMPARE(shortcutOf(ZKActions::OpenVideoOrAudio), QKeySequence(QStringLiteral("CTRL+O")));
    QCOMPARE(shortcutOf(ZKActions::EnableLooping), QKeySequence(QStringLiteral("CTRL+SHIFT+L")));
    QCOMPARE(window.session()->username(), QStringLiteral("alice"));
}

void TestKEMainWindowSettings::copiedKeyboardGroupReappliesShortcuts()
{
    KEMainWindow window;
    // What a settings page does when it is applied.
    ZKKeyboardSettings page;
    // The copy edits a separate group; only copying it back into the window's group below has to
    // reach the actions.
    page.copyFrom(&window.settings()->keyboardSettings);
    page.setShortcut(ZKActions::OpenVideoOrAudio, QStringLiteral("F7"));
    page.setShortcut(ZKActions::Undo, QString());
    // The F7 shortcut and the cleared Undo take effect at once on the live actions, with no new
    // window.
    QVERIFY(window.settings()->keyboardSettings.copyFrom(&page));
    QCOMPARE(shortcutOf(ZKActions::OpenVideoOrAudio), QKeySequence(QStringLiteral("F7")));
    QCOMPARE(shortcutOf(ZKActions::Undo), QKeySequence());
}

void TestKEMainWindowSettings::exitSavesSettingsAndUserName()
{
    // The file starts with a stored password; after exit it is written back empty.
    writeSettingsFile("[UserInfoSettings]\nusername=alice\npassword=secret\n");
    {
        KEMainWindow window;
        window.session()->setUser(QStringLiteral("bob"));
        window.settings()->recentProjects.addProject(QStringLiteral("/projects/a.klpr"));
        window.settings()->keyboardSettings.setShortcut(ZKActions::TogglePlayback, QString());
    }
    // Destroying the window saves the file and releases the settings instance.
    QCOMPARE(ZKSettings::instance(), nullptr);

    // Read back by an independent reader.
    const char *script = R"PY(
import configparser, sys
p = configparser.RawConfigParser(interpolation=None)
p.optionxform = str
p.read(sys.argv[1], encoding='utf-8')
for section, key in (('UserInfoSettings', 'username'), ('UserInfoSettings', 'password'),
                     ('KeyboardSettings', 'Action12'), ('KeyboardSettings', 'Action1'),
                     ('RecentProjects', 'recentProjects')):
    print(section + '/' + key + '=' + p.get(section, key))
print(len([k for k in p.options('KeyboardSettings') if k.startswith('Action')]))
)PY";
    // In the script, optionxform = str keeps the key case, so Action12 is looked up as written;
    // its last line counts the Action entries, 18 expected.
    QByteArray output;
    QString errors;
    QVERIFY2(ZKTest::runPython(QString::fromUtf8(script), {settingsPath()}, &output, &errors), qPrintable(errors));
    // The user name set during the session replaces the stored one. The cleared shortcut is
    // written as an empty value rather than dropped, and an unchanged default shortcut is written
    // too.
    QCOMPARE(QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{QStringLiteral("UserInfoSettings/username=bob"), QStringLiteral("UserInfoSettings/password="),
                          QStringLiteral("KeyboardSettings/Action12="),
                          QStringLiteral("KeyboardSettings/Action1=CTRL+SHIFT+L"),
                          QStringLiteral("RecentProjects/recentProjects=/projects/a.klpr"), QStringLiteral("18")}));

    // A second window reads the file just written, so the cleared shortcut stays cleared.
    KEMainWindow again;
    QCOMPARE(shortcutOf(ZKActions::TogglePlayback), QKeySequence());
    QCOMPARE(again.settings()->recentProjects.recentProjects, QStringList{QStringLiteral("/projects/a.klpr")});
}

void TestKEMainWindowSettings::showSettingsSaves()
{
    KEMainWindow window;
    // This value is changed in memory only. The dialog below applies nothing, so a 3.5 on disk
    // must come from a save made by showSettings itself, not from the window's exit.
    window.settings()->labelingSettings.leadOpenTime = 3.5;
    {
        // The dialog runs on its first page; closed at once, nothing applied.
        ZKModalAnswer answer(ZKModalAnswer::pressKey(Qt::Key_Escape));
        window.showSettings();
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.className(), QStringLiteral("ZKSettingsDialog"));
    }
    // On disk at once, while the window lives.
    const char *script = "import configparser, sys\n"
                         "p = configparser.RawConfigParser(interpolation=None)\n"
                         "p.read(sys.argv[1], encoding='utf-8')\n"
                         "print(p.get('LabelingSettings', 'leadopentime'))\n";
    // That script keeps configparser's default lower-cased keys, hence leadopentime.
    QByteArray output;
    QVERIFY(ZKTest::runPython(QString::fromUtf8(script), {settingsPath()}, &output));
    QCOMPARE(output.trimmed(), QByteArray("3.5"));
}

// A full disk, after the settings dialog and at exit: the box after the
// dialog names the file and the reason, and "settings.ini" stays as it was
// to the byte, with no file left beside it.
void TestKEMainWindowSettings::failedSaveKeepsTheFile()
{
    const QByteArray before("[UserInfoSettings]\nusername=alice\n\n[Online]\nserviceUrl=https://example.org/api\n");
    // The file is written before the window exists, so the window starts from these values.
    writeSettingsFile(before);
    auto window = std::make_unique<KEMainWindow>();
    window->settings()->labelingSettings.leadOpenTime = 3.5;
    window->session()->setUser(QStringLiteral("bob"));
    // Listed before any save, hidden files included, to show afterwards that a failed save leaves
    // no extra file beside settings.ini.
    const QStringList files = QDir(dataDir()).entryList(QDir::Files | QDir::Hidden);
    const ZKModalAnswer::Action escape = ZKModalAnswer::pressKey(Qt::Key_Escape);
    const ZKModalAnswer::Action ok = ZKModalAnswer::clickStandardButton(QMessageBox::Ok);
    // Answers up to two modals: the settings dialog is closed with Escape and the message box with
    // OK.
    ZKModalAnswer answer(
        [&](QWidget *modal) {
            if (qobject_cast<QMessageBox *>(modal))
                ok(modal);
            else
                escape(modal);
        },
        2);
    QByteArray after;
    {
        // Writes inside this block run under a WriteLimit of 0; isActive confirms the limit took
        // hold.
        ZKTest::WriteLimit limit(0);
        QVERIFY(limit.isActive());
        window->showSettings();
        // Two modals were answered: the dialog, then the box reporting the failure, whose text
        // names settingsPath.
        QCOMPARE(answer.count(), 2);
        QCOMPARE(answer.text(), QStringLiteral("Failed to save settings\n%1\n\nNot every value could be written.")
                                    .arg(settingsPath()));
        QVERIFY(readFile(settingsPath(), after));
        QCOMPARE(after, before);
        // The save at exit, on the same full disk, asks nothing.
        window.reset();
    }
    // Still two: the failed save at exit opened no further box.
    QCOMPARE(answer.count(), 2);
    QVERIFY(readFile(settingsPath(), after));
    QCOMPARE(after, before);
    QCOMPARE(QDir(dataDir()).entryList(QDir::Files | QDir::Hidden), files);
}

void TestKEMainWindowSettings::aboutActionRunsTheAboutBox()
{
    KEMainWindow window;
    ZKModalAnswer answer(ZKModalAnswer::pressKey(Qt::Key_Escape));
    ZKActions::action(ZKActions::About)->trigger();
    QCOMPARE(answer.count(), 1);
    QCOMPARE(answer.className(), QStringLiteral("KEAboutDialog"));
    QCOMPARE(answer.windowTitle(), QStringLiteral("About"));
}

void TestKEMainWindowSettings::translationEditorRunsUnderTheBusyOverlay()
{
    KEMainWindow window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ZKWaitWidget *wait = window.waitWidget();
    QVERIFY(wait);
    // Counts the overlay's start and finish around the editor's run.
    QSignalSpy started(wait, &ZKWaitWidget::waitStarted);
    QSignalSpy finished(wait, &ZKWaitWidget::waitFinished);

    QPointer<ZKTranslationEditor> editor;
    QStringList tables;
    bool overlayShown = false;
    bool windowDisabled = false;
    QString overlayText;
    QWidget *editorParent = &window;
    // Everything is read while the editor is modal, since afterwards the overlay is hidden and the
    // editor destroyed.
    ZKModalAnswer answer([&](QWidget *modal) {
        editor = qobject_cast<ZKTranslationEditor *>(modal);
        if (!editor)
            return;
        tables = editor->translationTables();
        editorParent = editor->parentWidget();
        overlayShown = wait->isVisible() && wait->parentWidget() == &window && wait->geometry() == window.rect();
        overlayText = wait->text();
        windowDisabled = !window.isEnabled();
        editor->findChild<QToolButton *>(QStringLiteral("btn_close"))->click();
    });
    // Looked up by its number and then checked by its text, so a renumbered action fails here
    // instead of opening something else.
    QAction *action = ZKActions::action(63);
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("Translation Editor"));
    QVERIFY(action->isEnabled());
    action->trigger();

    QCOMPARE(answer.count(), 1);
    QCOMPARE(answer.className(), QStringLiteral("ZKTranslationEditor"));
    // The editor is opened without a parent widget.
    QCOMPARE(editorParent, nullptr);
    const QString dir = QFileInfo(m_tablesDir).absoluteFilePath();
    // Only regular files with a .csv suffix, in any case, are listed, sorted: de, fr.CSV, pt.
    // notes.txt and the sub.csv directory are left out.
    QCOMPARE(tables, QStringList({dir + QStringLiteral("/kelvane_de.csv"), dir + QStringLiteral("/kelvane_fr.CSV"),
                                  dir + QStringLiteral("/kelvane_pt.csv")}));
    QVERIFY(overlayShown);
    // While the editor runs, the overlay shows a single space as its text.
    QCOMPARE(overlayText, QStringLiteral(" "));
    QVERIFY(windowDisabled);
    // Each signal fired once, and the overlay covered the whole window while the editor was modal.
    QCOMPARE(started.count(), 1);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!wait->isVisible());
    QVERIFY(window.isEnabled());
    QVERIFY(window.updatesEnabled());
    QVERIFY(!editor); // destroyed when it returned
}

QTEST_MAIN(TestKEMainWindowSettings)
#include "tst_kemainwindowsettings.moc"
