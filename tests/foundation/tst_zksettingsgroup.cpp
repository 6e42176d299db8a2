/*
 * Tests ZKSettingsGroup, the base class that binds member variables to keys in a QSettings store.
 * A subclass registers each member with addEntry, giving a key, the member's address, a type and a
 * default, and then calls loadDefaults. A child group is registered with an empty key and
 * TypeGroup, and its own name chooses its section. The tests cover defaults going through the same
 * conversion as stored text, per-type conversion on load, and save/load round trips. They also
 * cover fingerprints that fold in children, copyFrom between groups of the same name, groups
 * without a name, and child-before-parent signal order.
 */
#include "zksettingsgroup.h"
#include "zktestutils.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSize>
#include <QStringList>
#include <QTest>

namespace {

class InnerGroup : public ZKSettingsGroup
{
    Q_OBJECT
public:
    explicit InnerGroup(const QString &groupName = QStringLiteral("Inner")) : ZKSettingsGroup(groupName)
    {
        // The defaults are given as text, so loadDefaults must convert "7" into the int 7.
        addEntry(QStringLiteral("count"), &count, TypeInt, QStringLiteral("7"));
        addEntry(QStringLiteral("title"), &title, TypeString, QStringLiteral("inner"));
        // loadDefaults is called after every addEntry, so each member holds its converted default
        // once construction finishes.
        loadDefaults();
    }
    int count = 0;
    QString title;
};

// One entry of every value type, then a child group.
class AllTypesGroup : public ZKSettingsGroup
{
    Q_OBJECT
public:
    explicit AllTypesGroup(const QString &groupName = QStringLiteral("All Types")) : ZKSettingsGroup(groupName)
    {
        addEntry(QStringLiteral("int"), &intValue, TypeInt, QStringLiteral("2"));
        addEntry(QStringLiteral("double"), &doubleValue, TypeDouble, QStringLiteral("10"));
        // The bool default is passed as a bool, not as text. addEntry accepts any QVariant.
        addEntry(QStringLiteral("bool"), &boolValue, TypeBool, true);
        addEntry(QStringLiteral("string"), &stringValue, TypeString, QVariant());
        addEntry(QStringLiteral("font"), &fontValue, TypeFont, QFont(QStringLiteral("Arial"), 20));
        addEntry(QStringLiteral("color"), &colorValue, TypeColor, QColor(255, 255, 255, 255));
        addEntry(QStringLiteral("list"), &listValue, TypeStringList, QString());
        addEntry(QStringLiteral("size"), &sizeValue, TypeSize, QString());
        addEntry(QString(), &inner, TypeGroup, QVariant());
        loadDefaults();
    }
    int intValue = 0;
    double doubleValue = 0.0;
    bool boolValue = false;
    QString stringValue;
    QFont fontValue;
    QColor colorValue;
    QStringList listValue;
    QSize sizeValue;
    InnerGroup inner;
};

// A group without a name, like the root: its own keys go to the top level.
class TopLevelGroup : public ZKSettingsGroup
{
    Q_OBJECT
public:
    TopLevelGroup()
    {
        // The default here is an int rather than text.
        addEntry(QStringLiteral("topKey"), &topValue, TypeInt, 5);
        addEntry(QString(), &child, TypeGroup, QVariant());
        loadDefaults();
    }
    int topValue = 0;
    InnerGroup child;
};

// Returns an empty path when the file cannot be opened. The QFile closes when this function
// returns, so the text is on disk before any QSettings reads it.
QString writeIni(const QString &fileName, const QByteArray &text)
{
    const QString path = ZKTest::scratchDir() + QLatin1Char('/') + fileName;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(text);
    return path;
}

} // namespace

class TestZKSettingsGroup : public QObject
{
    Q_OBJECT

private slots:
    void defaultsPassThroughTheLoadConversion();
    void missingKeysGiveDefaultsAndChangedIsEmitted();
    void loadConvertsStoredValues_data();
    void loadConvertsStoredValues();
    void withoutStoreSaveAndLoadDoNothing();
    void saveThenLoadGivesSameFingerprint();
    void fingerprintFollowsValuesThroughChildren();
    void copyFromCopiesEverythingAndSignals();
    void copyFromAnotherNameChangesNothing();
    void emptyNameWritesTopLevelKeys();
    void childrenLoadBeforeTheirParentSignals();
};

void TestZKSettingsGroup::defaultsPassThroughTheLoadConversion()
{
    AllTypesGroup group;
    QCOMPARE(group.intValue, 2);
    QCOMPARE(group.doubleValue, 10.0);
    QCOMPARE(group.boolValue, true);
    QCOMPARE(group.stringValue, QString());
    QCOMPARE(group.fontValue.family(), QStringLiteral("Arial"));
    QCOMPARE(group.fontValue.pointSize(), 20);
    QCOMPARE(group.colorValue, QColor(255, 255, 255, 255));
    // The empty text becomes a list holding one empty text and an invalid size.
    QCOMPARE(group.listValue, QStringList{QString()});
    QCOMPARE(group.sizeValue, QSize(-1, -1));
    QCOMPARE(group.inner.count, 7);
    QCOMPARE(group.inner.title, QStringLiteral("inner"));
}

void TestZKSettingsGroup::missingKeysGiveDefaultsAndChangedIsEmitted()
{
    const QString path = writeIni(QStringLiteral("empty.ini"), QByteArray());
    QSettings store(path, QSettings::IniFormat);
    AllTypesGroup group;
    // Values are changed before loading so the test can see them replaced.
    group.intValue = 99;
    group.inner.count = 99;
    group.listValue = {QStringLiteral("x"), QStringLiteral("y")};
    group.setSettings(&store);
    QSignalSpy spy(&group, &ZKSettingsGroup::changed);
    QSignalSpy innerSpy(&group.inner, &ZKSettingsGroup::changed);
    // The file is empty, so every key is missing. Load resets each member to its default and emits
    // changed once on the parent and once on the child.
    group.load();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(innerSpy.count(), 1);
    AllTypesGroup fresh;
    QCOMPARE(group.intValue, 2);
    QCOMPARE(group.inner.count, 7);
    QCOMPARE(group.listValue, QStringList{QString()});
    QCOMPARE(group.fingerprint(), fresh.fingerprint());
}

// A number that cannot be parsed gives 0 or 0.0, not the default. "@Invalid()" gives an empty
// list, and a single unquoted text gives a one-item list. Text that is not a colour gives an
// invalid QColor.
void TestZKSettingsGroup::loadConvertsStoredValues_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("int") << QByteArray("int=42") << "int" << QVariant(42);
    QTest::newRow("int not a number") << QByteArray("int=abc") << "int" << QVariant(0);
    QTest::newRow("double") << QByteArray("double=0.25") << "double" << QVariant(0.25);
    QTest::newRow("double not a number") << QByteArray("double=x1") << "double" << QVariant(0.0);
    QTest::newRow("bool false") << QByteArray("bool=false") << "bool" << QVariant(false);
    QTest::newRow("bool zero") << QByteArray("bool=0") << "bool" << QVariant(false);
    QTest::newRow("string utf-8") << QByteArray("string=Gr\xc3\xbc\xc3\x9f" "e") << "string"
                                  << QVariant(QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e"));
    // The quotes keep the comma inside one string, so it is not split into a list.
    QTest::newRow("string quoted comma") << QByteArray("string=\"a, b\"") << "string" << QVariant(QStringLiteral("a, b"));
    QTest::newRow("list") << QByteArray("list=66, 49, 47") << "list"
                          << QVariant(QStringList{QStringLiteral("66"), QStringLiteral("49"), QStringLiteral("47")});
    QTest::newRow("list of one text") << QByteArray("list=66") << "list" << QVariant(QStringList{QStringLiteral("66")});
    QTest::newRow("empty list") << QByteArray("list=@Invalid()") << "list" << QVariant(QStringList());
    QTest::newRow("size") << QByteArray("size=@Size(640 360)") << "size" << QVariant(QSize(640, 360));
    QTest::newRow("size not a size") << QByteArray("size=big") << "size" << QVariant(QSize(-1, -1));
    QTest::newRow("color by name") << QByteArray("color=#ff0000") << "color" << QVariant(QColor(255, 0, 0));
    QTest::newRow("color not a colour") << QByteArray("color=@Size(1 2)") << "color" << QVariant(QColor());
}

void TestZKSettingsGroup::loadConvertsStoredValues()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, member);
    QFETCH(QVariant, expected);

    // The group's name contains a space, which appears percent-encoded in the INI section name.
    const QString path = writeIni(QStringLiteral("convert.ini"), "[All%20Types]\n" + line + "\n");
    QSettings store(path, QSettings::IniFormat);
    AllTypesGroup group;
    group.setSettings(&store);
    group.load();

    // The member column chooses which field to compare.
    QVariant actual;
    if (member == QLatin1String("int"))
        actual = group.intValue;
    else if (member == QLatin1String("double"))
        actual = group.doubleValue;
    else if (member == QLatin1String("bool"))
        actual = group.boolValue;
    else if (member == QLatin1String("string"))
        actual = group.stringValue;
    else if (member == QLatin1String("list"))
        actual = group.listValue;
    else if (member == QLatin1String("size"))
        actual = group.sizeValue;
    else if (member == QLatin1String("color"))
        actual = group.colorValue;
    QCOMPARE(actual, expected);
}

void TestZKSettingsGroup::withoutStoreSaveAndLoadDoNothing()
{
    // No store is set. save and load then change nothing and emit no signal.
    AllTypesGroup group;
    group.intValue = 11;
    QSignalSpy spy(&group, &ZKSettingsGroup::changed);
    group.save();
    group.load();
    QCOMPARE(spy.count(), 0);
    QCOMPARE(group.intValue, 11);
}

void TestZKSettingsGroup::saveThenLoadGivesSameFingerprint()
{
    const QString path = ZKTest::scratchDir() + QStringLiteral("/roundtrip.ini");
    // Removes any file left by an earlier run, so only this save's keys are in it.
    QFile::remove(path);
    AllTypesGroup written;
    written.intValue = -3;
    written.doubleValue = 1.0 / 3.0;
    written.boolValue = false;
    // The text contains comma, bracket, semicolon, equals and quote characters, all of which are
    // special in INI files, and it must still round-trip.
    written.stringValue = QString::fromUtf8("\xc3\xa9t\xc3\xa9, [x] ; = \"q\"");
    written.fontValue = QFont(QStringLiteral("DejaVu Sans"), 13, QFont::Bold, true);
    written.colorValue = QColor(10, 20, 30, 40);
    // The list holds an item with a comma and an empty item between two others, and both must
    // survive.
    written.listValue = {QStringLiteral("a, b"), QString(), QStringLiteral("c")};
    written.sizeValue = QSize(321, 123);
    written.inner.count = 12;
    written.inner.title = QStringLiteral("changed");
    {
        // The scope destroys this store, flushing it to disk, before the second store reads the
        // file.
        QSettings store(path, QSettings::IniFormat);
        written.setSettings(&store);
        written.save();
    }

    QSettings store(path, QSettings::IniFormat);
    AllTypesGroup read;
    // Before loading, the read group still holds its defaults, so this check confirms that the
    // final equality comes from the load.
    QVERIFY(read.fingerprint() != written.fingerprint());
    read.setSettings(&store);
    read.load();
    QCOMPARE(read.stringValue, written.stringValue);
    QCOMPARE(read.listValue, written.listValue);
    QCOMPARE(read.fontValue, written.fontValue);
    QCOMPARE(read.colorValue, written.colorValue);
    QCOMPARE(read.doubleValue, written.doubleValue);
    QCOMPARE(read.fingerprint(), written.fingerprint());
}

void TestZKSettingsGroup::fingerprintFollowsValuesThroughChildren()
{
    AllTypesGroup a;
    AllTypesGroup b;
    QCOMPARE(a.fingerprint(), b.fingerprint());
    // The fingerprint is 32 lowercase hexadecimal characters.
    QCOMPARE(a.fingerprint().size(), 32);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(a.fingerprint()).hasMatch());

    const QString parentBefore = a.fingerprint();
    const QString childBefore = a.inner.fingerprint();
    // A change in the child alters both the child's fingerprint and the parent's.
    a.inner.count = 8;
    QVERIFY(a.inner.fingerprint() != childBefore);
    QVERIFY(a.fingerprint() != parentBefore);
    // Restoring the value restores the parent's fingerprint, so it follows the current values and
    // not a history of changes.
    a.inner.count = 7;
    QCOMPARE(a.fingerprint(), parentBefore);

    // A difference of one unit in the alpha channel is enough to change the fingerprint.
    b.colorValue = QColor(255, 255, 255, 254);
    QVERIFY(a.fingerprint() != b.fingerprint());
}

void TestZKSettingsGroup::copyFromCopiesEverythingAndSignals()
{
    AllTypesGroup source;
    source.intValue = 5;
    source.listValue = {QStringLiteral("1"), QStringLiteral("2")};
    source.inner.title = QStringLiteral("copied");
    AllTypesGroup target;
    QSignalSpy spy(&target, &ZKSettingsGroup::changed);
    QSignalSpy innerSpy(&target.inner, &ZKSettingsGroup::changed);
    // copyFrom also copies the child group, and emits changed once on the target and once on its
    // child.
    QVERIFY(target.copyFrom(&source));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(innerSpy.count(), 1);
    QCOMPARE(target.intValue, 5);
    QCOMPARE(target.inner.title, QStringLiteral("copied"));
    QCOMPARE(target.fingerprint(), source.fingerprint());
}

void TestZKSettingsGroup::copyFromAnotherNameChangesNothing()
{
    AllTypesGroup source(QStringLiteral("Other"));
    source.intValue = 5;
    AllTypesGroup target;
    const QString before = target.fingerprint();
    QSignalSpy spy(&target, &ZKSettingsGroup::changed);
    // The names differ, so copyFrom returns false, emits nothing and leaves the values as they
    // were.
    QVERIFY(!target.copyFrom(&source));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(target.intValue, 2);
    QCOMPARE(target.fingerprint(), before);
    // The name comparison is exact.
    AllTypesGroup lowerCase(QStringLiteral("all types"));
    QVERIFY(!target.copyFrom(&lowerCase));
}

void TestZKSettingsGroup::emptyNameWritesTopLevelKeys()
{
    const QString path = ZKTest::scratchDir() + QStringLiteral("/toplevel.ini");
    QFile::remove(path);
    {
        QSettings store(path, QSettings::IniFormat);
        TopLevelGroup group;
        group.setSettings(&store);
        group.save();
    }
    QSettings store(path, QSettings::IniFormat);
    // QSettings writes top-level keys in an INI file under a General section, which childGroups
    // does not list. Only the child's section appears.
    QCOMPARE(store.childGroups(), QStringList{QStringLiteral("Inner")});
    QCOMPARE(store.childKeys(), QStringList{QStringLiteral("topKey")});
    QCOMPARE(store.value(QStringLiteral("topKey")).toInt(), 5);
    QCOMPARE(store.value(QStringLiteral("Inner/count")).toInt(), 7);
}

void TestZKSettingsGroup::childrenLoadBeforeTheirParentSignals()
{
    const QString path = writeIni(QStringLiteral("order.ini"), "[Inner]\ncount=3\n");
    QSettings store(path, QSettings::IniFormat);
    TopLevelGroup group;
    group.setSettings(&store);
    // setSettings passes the same store on to the child group.
    QCOMPARE(group.child.settings(), &store);
    QStringList order;
    connect(&group.child, &ZKSettingsGroup::changed, this, [&] { order << QStringLiteral("child"); });
    connect(&group, &ZKSettingsGroup::changed, this, [&] {
        order << QStringLiteral("parent");
        // The child's loaded value of 3 is already in place when the parent emits changed.
        QCOMPARE(group.child.count, 3);
    });
    group.load();
    QCOMPARE(order, (QStringList{QStringLiteral("child"), QStringLiteral("parent")}));
}

// QTEST_MAIN generates main(). The moc include that follows is needed because the Q_OBJECT classes
// are declared in this .cpp file.
QTEST_MAIN(TestZKSettingsGroup)
#include "tst_zksettingsgroup.moc"
