/*
 * Tests the root settings object and its six child groups. Each test builds a root or a single
 * group, optionally binds it to an INI QSettings store with setSettings, and then calls save or
 * load. Written files are checked in two ways: through QSettings, and through a configparser
 * script run by Python, so the on-disk text is judged by a reader outside the framework. Further
 * tests cover several behaviours: shortcut fallback to defaults, fingerprints, copyFrom, the
 * cleaning and trimming of recent projects, the order of changed signals during load, and the
 * process-wide instance pointer.
 */
#include "zksettings.h"
#include "zktestpython.h"
#include "zktestutils.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace {

// Reads an INI file with Python's configparser, not with the framework, and
// prints {section: {key: value}} as JSON; values in double quotes are unquoted.
const char *iniDumpScript = R"PY(
import configparser, json, sys
parser = configparser.RawConfigParser(interpolation=None, strict=True)
parser.optionxform = str
with open(sys.argv[1], encoding='utf-8') as f:
    parser.read_file(f)
out = {}
for section in parser.sections():
    values = {}
    for key, value in parser.items(section):
        if len(value) >= 2 and value[0] == '"' and value[-1] == '"':
            value = value[1:-1]
        values[key] = value
    out[section] = values
sys.stdout.write(json.dumps(out))
)PY";

// Returns an empty object when Python fails, after logging its errors. QJsonDocument::fromJson
// also yields an empty object for unparsable output, so a broken dump shows up as a failed
// comparison rather than a crash. Keys are the raw section names as they appear in the file, for
// example "User%20Interface".
QJsonObject dumpIni(const QString &path)
{
    QByteArray output;
    QString errors;
    if (!ZKTest::runPython(QString::fromUtf8(iniDumpScript), {path}, &output, &errors)) {
        qWarning() << "python failed:" << errors;
        return QJsonObject();
    }
    return QJsonDocument::fromJson(output).object();
}

// Deletes any file left by an earlier run, so each test starts from a missing file. A failed
// remove of a file that is not there is ignored.
QString freshPath(const QString &name)
{
    const QString path = ZKTest::scratchDir() + QLatin1Char('/') + name;
    QFile::remove(path);
    return path;
}

// QVERIFY may only be used in a void function. A failed open records the failure and returns from
// this helper only, and the caller carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Lists the expected default shortcuts, keyed as they appear in the file ("Action" followed by the
// id). The ids have gaps: 13 to 18, 21 to 22 and 25 to 60 have no default. Action4 and Action5
// share one sequence.
QMap<QString, QString> defaultShortcutTable()
{
    return {
        {QStringLiteral("Action1"), QStringLiteral("CTRL+SHIFT+L")},
        {QStringLiteral("Action2"), QStringLiteral("CTRL+SHIFT+.")},
        {QStringLiteral("Action3"), QStringLiteral("CTRL+SHIFT+,")},
        {QStringLiteral("Action4"), QStringLiteral("CTRL+SHIFT+RETURN")},
        {QStringLiteral("Action5"), QStringLiteral("CTRL+SHIFT+RETURN")},
        {QStringLiteral("Action6"), QStringLiteral("CTRL+SHIFT+UP")},
        {QStringLiteral("Action7"), QStringLiteral("CTRL+SHIFT+DOWN")},
        {QStringLiteral("Action8"), QStringLiteral("CTRL+SHIFT+]")},
        {QStringLiteral("Action9"), QStringLiteral("CTRL+SHIFT+[")},
        {QStringLiteral("Action10"), QStringLiteral("CTRL+SHIFT+'")},
        {QStringLiteral("Action11"), QStringLiteral("CTRL+SHIFT+;")},
        {QStringLiteral("Action12"), QStringLiteral("CTRL+SHIFT+SPACE")},
        {QStringLiteral("Action19"), QStringLiteral("CTRL+SHIFT+U")},
        {QStringLiteral("Action20"), QStringLiteral("CTRL+SHIFT+N")},
        {QStringLiteral("Action23"), QStringLiteral("CTRL+SHIFT+E")},
        {QStringLiteral("Action24"), QStringLiteral("CTRL+SHIFT+S")},
        {QStringLiteral("Action61"), QStringLiteral("CTRL+Z")},
        {QStringLiteral("Action62"), QStringLiteral("CTRL+SHIFT+Z")},
    };
}

// Flattens one section into key-to-text pairs. QMap keeps its keys sorted, so the comparison does
// not depend on the order in which the script emitted them.
QMap<QString, QString> toMap(const QJsonObject &object)
{
    QMap<QString, QString> map;
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), it.value().toString());
    return map;
}

} // namespace

class TestZKSettings : public QObject
{
    Q_OBJECT

private slots:
    void childrenAreRegisteredInFileOrder();
    void freshRootWritesEveryDefault();
    void freshRootReadsBackThroughTheStore();
    void handWrittenFileIsRead();
    void clearedShortcutSurvivesSaveAndLoad();
    void shortcutFallsBackToDefaultThenToNothing();
    void defaultShortcutsParse();
    void keyboardFingerprintDependsOnEffectiveShortcutsOnly();
    void keyboardCopyTakesBothMaps();
    void rootRoundTripKeepsFingerprint();
    void loadSignalsChildrenFirst();
    void recentProjects_data();
    void recentProjects();
    void recentProjectsReadLongStayUntilNextAddition();
    void recentProjectsOfEarlierRunsAreAbsolute();
    void labelingModeSignals();
    void instanceFollowsItsOwner();
};

// The root registers each child as a TypeGroup entry with an empty key, whose value is the
// member's address. The entry order is the order in which loadSignalsChildrenFirst expects the
// children to signal.
void TestZKSettings::childrenAreRegisteredInFileOrder()
{
    ZKSettings root;
    const QList<ZKSettingsGroup::Entry> &entries = root.entries();
    QCOMPARE(entries.size(), 6);
    const QList<void *> expected{&root.uiSettings, &root.userInfoSettings, &root.keyboardSettings,
                                 &root.overlaySettings, &root.recentProjects, &root.labelingSettings};
    for (int i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries.at(i).type, qint32(ZKSettingsGroup::TypeGroup));
        QVERIFY(entries.at(i).key.isEmpty());
        QCOMPARE(entries.at(i).value, expected.at(i));
    }
    // The root's name is empty, so each child's section sits at the top level of the file rather
    // than under a root section.
    QCOMPARE(root.name(), QString());
}

void TestZKSettings::freshRootWritesEveryDefault()
{
    const QString path = freshPath(QStringLiteral("fresh.ini"));
    {
        QSettings store(path, QSettings::IniFormat);
        ZKSettings root;
        root.setSettings(&store);
        root.save();
    }
    // The inner block has closed by this point, so the QSettings object was destroyed and its
    // contents were flushed to disk before Python reads the file.
    const QJsonObject ini = dumpIni(path);
    // QJsonObject keys come back sorted. The space in "User Interface" is percent-encoded in the
    // section name, and '%' (0x25) sorts before 'I' (0x49), so "User%20Interface" lands before
    // "UserInfoSettings".
    QCOMPARE(QStringList(ini.keys()),
             (QStringList{QStringLiteral("KeyboardSettings"), QStringLiteral("LabelingSettings"),
                          QStringLiteral("OverlaySettings"), QStringLiteral("RecentProjects"),
                          QStringLiteral("User%20Interface"), QStringLiteral("UserInfoSettings")}));

    QMap<QString, QString> keyboard = defaultShortcutTable();
    // dummytext is written in the same section as the shortcuts, giving 18 shortcut keys plus one.
    keyboard.insert(QStringLiteral("dummytext"), QStringLiteral("Dummy text"));
    QCOMPARE(toMap(ini.value(QStringLiteral("KeyboardSettings")).toObject()), keyboard);

    // Defaults are written as text. Each list default holding one empty text is written as an
    // empty value. An invalid QSize is written in the QSettings form "@Size(-1 -1)", and a volume
    // of 1.0 is written as "1".
    const QMap<QString, QString> ui{
        {QStringLiteral("Language"), QString()},
        {QStringLiteral("disabledMessagesMd5"), QString()},
        {QStringLiteral("enabledViews"), QString()},
        {QStringLiteral("playerSize"), QStringLiteral("@Size(-1 -1)")},
        {QStringLiteral("timelineControlHeight"), QStringLiteral("-1")},
        {QStringLiteral("transcriptControlWidth"), QStringLiteral("-1")},
        {QStringLiteral("playbackVolume"), QStringLiteral("1")},
        {QStringLiteral("waveformsHeight"), QStringLiteral("-1")},
    };
    QCOMPARE(toMap(ini.value(QStringLiteral("User%20Interface")).toObject()), ui);

    const QMap<QString, QString> userInfo{{QStringLiteral("username"), QString()},
                                          {QStringLiteral("password"), QString()}};
    QCOMPARE(toMap(ini.value(QStringLiteral("UserInfoSettings")).toObject()), userInfo);

    const QMap<QString, QString> labeling{
        {QStringLiteral("leadOpenTime"), QStringLiteral("2")},
        {QStringLiteral("leadCloseTime"), QStringLiteral("2")},
        {QStringLiteral("labelingMode"), QStringLiteral("2")},
        {QStringLiteral("defaultSegmentDuration"), QStringLiteral("10")},
    };
    QCOMPARE(toMap(ini.value(QStringLiteral("LabelingSettings")).toObject()), labeling);

    // An empty list is told apart from a list holding one empty text.
    const QMap<QString, QString> recent{{QStringLiteral("recentProjects"), QStringLiteral("@Invalid()")}};
    QCOMPARE(toMap(ini.value(QStringLiteral("RecentProjects")).toObject()), recent);

    // Only the key names are checked here. The colour and font values are read back through
    // QSettings in freshRootReadsBackThroughTheStore.
    const QJsonObject overlay = ini.value(QStringLiteral("OverlaySettings")).toObject();
    QCOMPARE(QStringList(overlay.keys()), (QStringList{QStringLiteral("color"), QStringLiteral("font")}));
}

// The file is read with a plain QSettings object rather than a ZKSettings root, so every stored
// value must decode on its own. The key is given with a real space, and QSettings maps it to the
// encoded section name.
void TestZKSettings::freshRootReadsBackThroughTheStore()
{
    const QString path = freshPath(QStringLiteral("fresh-store.ini"));
    {
        QSettings store(path, QSettings::IniFormat);
        ZKSettings root;
        root.setSettings(&store);
        root.save();
    }
    QSettings store(path, QSettings::IniFormat);
    QCOMPARE(store.value(QStringLiteral("User Interface/playerSize")).toSize(), QSize(-1, -1));
    // The enabledViews default comes back as a list holding one empty text, while RecentProjects
    // below comes back as a truly empty list.
    QCOMPARE(store.value(QStringLiteral("User Interface/enabledViews")).toStringList(), QStringList{QString()});
    QCOMPARE(store.value(QStringLiteral("OverlaySettings/color")).value<QColor>(), QColor(255, 255, 255, 255));
    const QFont font = store.value(QStringLiteral("OverlaySettings/font")).value<QFont>();
    QCOMPARE(font.family(), QStringLiteral("Arial"));
    QCOMPARE(font.pointSize(), 20);
    QCOMPARE(font.weight(), QFont::Normal);
    QCOMPARE(font.italic(), false);
    QCOMPARE(store.value(QStringLiteral("RecentProjects/recentProjects")).toStringList(), QStringList());
}

void TestZKSettings::handWrittenFileIsRead()
{
    const QString path = freshPath(QStringLiteral("hand.ini"));
    // The keyboard section mixes keys that match "Action" plus an id with keys that do not:
    // ActionX, Action, the lower-case action5 and Other7.
    writeFile(path,
              "[User%20Interface]\n"
              "Language=Fran\xc3\xa7" "ais\n"
              "enabledViews=66, 49\n"
              "playerSize=@Size(800 450)\n"
              "playbackVolume=0.5\n"
              "[KeyboardSettings]\n"
              "Action12=\n"
              "Action13=CTRL+T\n"
              "ActionX=CTRL+Q\n"
              "Action=F1\n"
              "action5=F2\n"
              "Other7=F3\n"
              "[LabelingSettings]\n"
              "labelingMode=1\n"
              "leadOpenTime=abc\n"
              "[RecentProjects]\n"
              "recentProjects=/p/a.klpr, /p/b.klpr\n");
    QSettings store(path, QSettings::IniFormat);
    ZKSettings root;
    root.setSettings(&store);
    root.load();

    QCOMPARE(root.uiSettings.language, QString::fromUtf8("Fran\xc3\xa7" "ais"));
    QCOMPARE(root.uiSettings.enabledViews, (QStringList{QStringLiteral("66"), QStringLiteral("49")}));
    QCOMPARE(root.uiSettings.playerSize, QSize(800, 450));
    QCOMPARE(root.uiSettings.playbackVolume, 0.5);
    // waveformsHeight is absent from the file, so it keeps its default of -1.
    QCOMPARE(root.uiSettings.waveformsHeight, -1);
    QCOMPARE(root.keyboardSettings.shortcut(12), QString());
    QCOMPARE(root.keyboardSettings.shortcut(13), QStringLiteral("CTRL+T"));
    // action5 does not match in lower case, so id 5 still falls back to its default.
    QCOMPARE(root.keyboardSettings.shortcut(5), QStringLiteral("CTRL+SHIFT+RETURN"));
    // Only ids 12 and 13 are stored as explicit choices. Every key that does not match is dropped
    // on load.
    QCOMPARE(root.keyboardSettings.shortcuts.size(), 2);
    QCOMPARE(root.keyboardSettings.dummytext, QStringLiteral("Dummy text"));
    QCOMPARE(root.labelingSettings.labelingMode, 1);
    // A stored value that cannot be converted gives 0.0, not the default of 2. The default applies
    // only to a missing key, as leadCloseTime shows.
    QCOMPARE(root.labelingSettings.leadOpenTime, 0.0);
    QCOMPARE(root.labelingSettings.leadCloseTime, 2.0);
    QCOMPARE(root.recentProjects.recentProjects,
             (QStringList{QStringLiteral("/p/a.klpr"), QStringLiteral("/p/b.klpr")}));
    QCOMPARE(root.overlaySettings.color, QColor(255, 255, 255, 255));
}

void TestZKSettings::clearedShortcutSurvivesSaveAndLoad()
{
    const QString path = freshPath(QStringLiteral("cleared.ini"));
    {
        QSettings store(path, QSettings::IniFormat);
        ZKSettings root;
        root.setSettings(&store);
        // Clearing id 12, which has a default, must be written as an empty value rather than
        // omitted. Otherwise the default would come back on load.
        root.keyboardSettings.setShortcut(12, QString());
        root.keyboardSettings.setShortcut(13, QStringLiteral("CTRL+O"));
        root.save();
    }
    const QJsonObject keyboard = dumpIni(path).value(QStringLiteral("KeyboardSettings")).toObject();
    QVERIFY(keyboard.contains(QStringLiteral("Action12")));
    QCOMPARE(keyboard.value(QStringLiteral("Action12")).toString(), QString());
    QCOMPARE(keyboard.value(QStringLiteral("Action13")).toString(), QStringLiteral("CTRL+O"));
    // The section holds 20 keys: 18 default actions, plus Action13, plus dummytext.
    QCOMPARE(keyboard.size(), 20);

    QSettings store(path, QSettings::IniFormat);
    ZKSettings root;
    root.setSettings(&store);
    root.load();
    QCOMPARE(root.keyboardSettings.shortcut(12), QString());
    // The cleared id stays in shortcuts as an explicit empty choice. This is what stops
    // shortcut(12) from falling back to the default.
    QVERIFY(root.keyboardSettings.shortcuts.contains(12));
    QCOMPARE(root.keyboardSettings.shortcut(13), QStringLiteral("CTRL+O"));
    QCOMPARE(root.keyboardSettings.shortcut(1), QStringLiteral("CTRL+SHIFT+L"));
}

// shortcut(id) returns the explicit choice if there is one, otherwise the default, otherwise an
// empty text. A fresh object holds no explicit choices at all.
void TestZKSettings::shortcutFallsBackToDefaultThenToNothing()
{
    ZKKeyboardSettings keyboard;
    QCOMPARE(keyboard.shortcut(4), QStringLiteral("CTRL+SHIFT+RETURN"));
    QCOMPARE(keyboard.shortcut(5), QStringLiteral("CTRL+SHIFT+RETURN"));
    QCOMPARE(keyboard.shortcut(13), QString());
    QCOMPARE(keyboard.shortcuts.size(), 0);
    QList<int> ids = keyboard.actionIds();
    // The ids are sorted before comparing, so the check does not depend on the order in which
    // actionIds returns them.
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 19, 20, 23, 24, 61, 62}));
    keyboard.setShortcut(13, QStringLiteral("F5"));
    keyboard.setShortcut(1, QStringLiteral("F6"));
    QCOMPARE(keyboard.shortcut(1), QStringLiteral("F6"));
    // actionIds is the union of the default ids and the explicit ones. Id 13 adds one to the 18
    // defaults, and id 1 is already among them, so the total is 19.
    QCOMPARE(keyboard.actionIds().size(), 19);
}

// Each default text must parse into exactly one key combination with a known key. A sequence such
// as "CTRL+SHIFT+RETURN" must give a count of 1.
void TestZKSettings::defaultShortcutsParse()
{
    ZKKeyboardSettings keyboard;
    for (auto it = keyboard.defaultShortcuts.constBegin(); it != keyboard.defaultShortcuts.constEnd(); ++it) {
        const QKeySequence keys(it.value());
        QVERIFY2(keys.count() == 1 && keys[0].key() != Qt::Key_unknown, qPrintable(it.value()));
    }
}

void TestZKSettings::keyboardFingerprintDependsOnEffectiveShortcutsOnly()
{
    ZKKeyboardSettings fresh;
    ZKKeyboardSettings explicitDefaults;
    for (auto it = fresh.defaultShortcuts.constBegin(); it != fresh.defaultShortcuts.constEnd(); ++it)
        explicitDefaults.setShortcut(it.key(), it.value());
    // Setting every default explicitly gives the same fingerprint as a fresh object. So the
    // fingerprint hashes the effective shortcuts, not which of them were set explicitly.
    QCOMPARE(explicitDefaults.fingerprint(), fresh.fingerprint());
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(fresh.fingerprint()).hasMatch());

    ZKKeyboardSettings changed;
    // Id 12 has a default, so clearing it changes its effective value and therefore the
    // fingerprint.
    changed.setShortcut(12, QString());
    QVERIFY(changed.fingerprint() != fresh.fingerprint());
    // An empty choice for an id without a default changes nothing effective.
    ZKKeyboardSettings emptyChoice;
    emptyChoice.setShortcut(13, QString());
    QCOMPARE(emptyChoice.fingerprint(), fresh.fingerprint());
    ZKKeyboardSettings dummy;
    // dummytext also feeds the keyboard fingerprint.
    dummy.dummytext = QStringLiteral("x");
    QVERIFY(dummy.fingerprint() != fresh.fingerprint());
}

void TestZKSettings::keyboardCopyTakesBothMaps()
{
    ZKKeyboardSettings source;
    source.setShortcut(12, QString());
    source.setShortcut(13, QStringLiteral("F2"));
    // The extra default for id 14 proves that copyFrom copies the default map too, not only the
    // explicit choices.
    source.defaultShortcuts.insert(14, QStringLiteral("F3"));
    source.dummytext = QStringLiteral("copied");
    ZKKeyboardSettings target;
    target.setShortcut(20, QStringLiteral("F9"));
    QSignalSpy spy(&target, &ZKSettingsGroup::changed);
    QVERIFY(target.copyFrom(&source));
    QCOMPARE(spy.count(), 1);
    // The target's own choice for id 20 is gone after the copy. The shortcut maps are replaced
    // whole, not merged.
    QCOMPARE(target.shortcuts, source.shortcuts);
    QCOMPARE(target.defaultShortcuts, source.defaultShortcuts);
    QCOMPARE(target.dummytext, QStringLiteral("copied"));
    QCOMPARE(target.fingerprint(), source.fingerprint());

    ZKLabelingSettings otherGroup;
    // A group of another kind is refused: copyFrom returns false and emits no further changed
    // signal.
    QVERIFY(!target.copyFrom(&otherGroup));
    QCOMPARE(spy.count(), 1);
}

void TestZKSettings::rootRoundTripKeepsFingerprint()
{
    const QString path = freshPath(QStringLiteral("roundtrip.ini"));
    ZKSettings written;
    written.uiSettings.language = QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e");
    written.uiSettings.enabledViews = {QStringLiteral("66"), QStringLiteral("47")};
    written.uiSettings.playerSize = QSize(640, 360);
    written.userInfoSettings.username = QStringLiteral("coder@example.org");
    // Id 24 has a default, so setting it makes an explicit choice that must survive the round
    // trip.
    written.keyboardSettings.setShortcut(24, QStringLiteral("F10"));
    written.overlaySettings.color = QColor(0, 128, 255, 200);
    written.overlaySettings.font = QFont(QStringLiteral("DejaVu Serif"), 14, QFont::Bold, true);
    written.recentProjects.addProject(QStringLiteral("/x/one.klpr"));
    written.labelingSettings.defaultSegmentDuration = 2.5;
    {
        QSettings store(path, QSettings::IniFormat);
        written.setSettings(&store);
        written.save();
        // The pointer to the store is cleared before that store is destroyed at the end of the
        // block. The fingerprint is still taken from the object's values afterwards.
        written.setSettings(nullptr);
    }
    ZKSettings read;
    // A default root differs from the written one before loading. The later equality therefore
    // comes from the load and not from shared defaults.
    QVERIFY(read.fingerprint() != written.fingerprint());
    QSettings store(path, QSettings::IniFormat);
    read.setSettings(&store);
    read.load();
    QCOMPARE(read.uiSettings.language, written.uiSettings.language);
    QCOMPARE(read.overlaySettings.font, written.overlaySettings.font);
    QCOMPARE(read.fingerprint(), written.fingerprint());
    // The text is stored as UTF-8.
    QCOMPARE(dumpIni(path).value(QStringLiteral("User%20Interface")).toObject().value(QStringLiteral("Language")).toString(),
             written.uiSettings.language);
}

void TestZKSettings::loadSignalsChildrenFirst()
{
    const QString path = freshPath(QStringLiteral("signals.ini"));
    QSettings store(path, QSettings::IniFormat);
    ZKSettings root;
    root.setSettings(&store);
    QStringList order;
    const QList<QPair<ZKSettingsGroup *, QString>> groups{
        {&root.uiSettings, QStringLiteral("ui")},         {&root.userInfoSettings, QStringLiteral("user")},
        {&root.keyboardSettings, QStringLiteral("keys")}, {&root.overlaySettings, QStringLiteral("overlay")},
        {&root.recentProjects, QStringLiteral("recent")}, {&root.labelingSettings, QStringLiteral("labeling")},
        {&root, QStringLiteral("root")}};
    // Each handler appends its group's label when that group emits changed. The pair is captured
    // by value, so each handler holds its own label.
    for (const auto &group : groups)
        connect(group.first, &ZKSettingsGroup::changed, this, [&order, group] { order << group.second; });
    // The file is missing because freshPath removed it. The load still resets every group and
    // signals each one: first the six children in registration order, then the root itself.
    root.load();
    QCOMPARE(order, (QStringList{QStringLiteral("ui"), QStringLiteral("user"), QStringLiteral("keys"),
                                 QStringLiteral("overlay"), QStringLiteral("recent"), QStringLiteral("labeling"),
                                 QStringLiteral("root")}));
}

// The rows cover the rules of addProject. The newest entry goes last, and a repeated path is moved
// to the end. Paths compare case-sensitively, and at most ten are kept. Paths are stored cleaned,
// absolute and with native separators, and an empty path is ignored.
void TestZKSettings::recentProjects_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("one") << QStringList{"/a.klpr"} << QStringList{"/a.klpr"};
    QTest::newRow("same twice stays once, at the end")
        << QStringList{"/a.klpr", "/b.klpr", "/a.klpr"} << QStringList{"/b.klpr", "/a.klpr"};
    QTest::newRow("case differs: two entries")
        << QStringList{"/a.klpr", "/A.klpr"} << QStringList{"/a.klpr", "/A.klpr"};
    QStringList ten;
    for (int i = 1; i <= 10; ++i)
        ten << QStringLiteral("/p%1.klpr").arg(i);
    QTest::newRow("ten kept") << ten << ten;
    QStringList eleven = ten;
    eleven << QStringLiteral("/p11.klpr");
    // Adding an eleventh path drops the first, so the list holds /p2 through /p11.
    QTest::newRow("eleventh drops the oldest") << eleven << eleven.mid(1);
    QStringList readdOldest = ten;
    readdOldest << QStringLiteral("/p1.klpr");
    // Re-adding /p1 to a full list moves it to the end. The count stays at ten and no other entry
    // is dropped.
    QTest::newRow("re-adding the oldest moves it") << readdOldest << (ten.mid(1) << QStringLiteral("/p1.klpr"));
    const QString forward = QStringLiteral("/dir/sub/f.klpr");
    // The two spellings count as one entry, kept in native form. Where the native separator is
    // '/', both spellings are already identical.
    QTest::newRow("forward slashes and native separators compare equal")
        << QStringList{forward, QDir::toNativeSeparators(forward)} << QStringList{QDir::toNativeSeparators(forward)};
    // A path typed on the command line is relative to the working folder.
    const QString working = QDir::currentPath();
    // "p/base.klpr" and "./p/base.klpr" both resolve against QDir::currentPath(). All three
    // spellings therefore name the same absolute file and end as one entry.
    QTest::newRow("relative path stored absolute, once")
        << QStringList{"p/base.klpr", working + "/p/base.klpr", "./p/base.klpr"}
        << QStringList{working + "/p/base.klpr"};
    // "/dir/./sub/../f.klpr" cleans to "/dir/f.klpr", so the second addition is a duplicate.
    QTest::newRow("path cleaned") << QStringList{"/dir/./sub/../f.klpr", "/dir/f.klpr"} << QStringList{"/dir/f.klpr"};
    QTest::newRow("empty path not added") << QStringList{"/a.klpr", ""} << QStringList{"/a.klpr"};
}

void TestZKSettings::recentProjects()
{
    QFETCH(QStringList, added);
    QFETCH(QStringList, expected);
    ZKRecentProjects recent;
    // A new recent-projects group starts with an empty list, not a list holding one empty text.
    QCOMPARE(recent.recentProjects, QStringList());
    for (const QString &path : std::as_const(added))
        recent.addProject(path);
    // The expected paths are converted to native separators because addProject stores them in
    // native form.
    QStringList nativeExpected;
    for (const QString &path : std::as_const(expected))
        nativeExpected << QDir::toNativeSeparators(path);
    QCOMPARE(recent.recentProjects, nativeExpected);
}

void TestZKSettings::recentProjectsReadLongStayUntilNextAddition()
{
    const QString path = freshPath(QStringLiteral("recent.ini"));
    QByteArray list;
    // Builds "/r1, /r2, …, /r12", which the INI reader splits at each comma into 12 paths.
    for (int i = 1; i <= 12; ++i)
        list += (i > 1 ? ", " : "") + QByteArray("/r") + QByteArray::number(i);
    writeFile(path, "[RecentProjects]\nrecentProjects=" + list + "\n");
    QSettings store(path, QSettings::IniFormat);
    ZKRecentProjects recent;
    recent.setSettings(&store);
    recent.load();
    // Loading keeps all 12 entries. The limit is not applied on read.
    QCOMPARE(recent.recentProjects.size(), 12);
    recent.addProject(QStringLiteral("/new"));
    // The next addition trims the list: 12 plus 1 makes 13, and keeping the newest 10 drops /r1 to
    // /r3, so /r4 comes first.
    QCOMPARE(recent.recentProjects.size(), 10);
    QCOMPARE(recent.recentProjects.first(), QStringLiteral("/r4"));
    QCOMPARE(recent.recentProjects.last(), QStringLiteral("/new"));
}

// Earlier runs stored a project opened from the command line as typed. Such
// a relative entry is dropped when read: the folder it was typed in is not
// known. The others stay, cleaned, each once at its newest place.
void TestZKSettings::recentProjectsOfEarlierRunsAreAbsolute()
{
    const QString path = freshPath(QStringLiteral("recent-relative.ini"));
    // Tracing the stored entries: p/base.klpr and ../up.klpr are relative, so both are dropped.
    // /w/./q.klpr cleans to /w/q.klpr and is superseded by the later /w/q.klpr. /w/p/base.klpr
    // keeps only its second, later place. The result is /w/q.klpr, /x.klpr, /w/p/base.klpr.
    writeFile(path, "[RecentProjects]\nrecentProjects=p/base.klpr, /w/p/base.klpr, /w/./q.klpr, ../up.klpr, "
                    "/w/q.klpr, /x.klpr, /w/p/base.klpr\n");
    QSettings store(path, QSettings::IniFormat);
    ZKRecentProjects recent;
    recent.setSettings(&store);
    QStringList seen;
    // The handler records the list at the moment changed is emitted, so the check shows what
    // listeners are given, not only the final state.
    connect(&recent, &ZKSettingsGroup::changed, this, [&] { seen << recent.recentProjects.join(QLatin1Char('|')); });
    recent.load();
    const QStringList expected{QStringLiteral("/w/q.klpr"), QStringLiteral("/x.klpr"), QStringLiteral("/w/p/base.klpr")};
    QStringList nativeExpected;
    for (const QString &entry : expected)
        nativeExpected << QDir::toNativeSeparators(entry);
    QCOMPARE(recent.recentProjects, nativeExpected);
    // Told once, with the list as it stays.
    QCOMPARE(seen, QStringList{nativeExpected.join(QLatin1Char('|'))});
}

void TestZKSettings::labelingModeSignals()
{
    ZKLabelingSettings labeling;
    // The defaults are a labelingMode of 2 and a segment duration of 10.
    QCOMPARE(labeling.labelingMode, 2);
    QCOMPARE(labeling.defaultSegmentDuration, 10.0);
    QSignalSpy spy(&labeling, &ZKLabelingSettings::labelingModeChanged);
    // setLabelingMode updates the field and emits labelingModeChanged, a signal separate from the
    // group's generic changed.
    labeling.setLabelingMode(1);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(labeling.labelingMode, 1);
}

void TestZKSettings::instanceFollowsItsOwner()
{
    // No root is registered at the start of the test.
    QCOMPARE(ZKSettings::instance(), nullptr);
    {
        ZKSettings root;
        ZKSettings::setInstance(&root);
        QCOMPARE(ZKSettings::instance(), &root);
    }
    // Once the registered root has been destroyed, instance() returns nullptr again rather than
    // the old address.
    QCOMPARE(ZKSettings::instance(), nullptr);
}

// QTEST_MAIN generates main() and runs each private slot. The moc include after it is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestZKSettings)
#include "tst_zksettings.moc"
