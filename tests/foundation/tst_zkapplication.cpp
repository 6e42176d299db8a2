/*
 * Tests ZKApplication, which takes the startup file from the command line or a file-open event and
 * passes each key press to every ZKGlobalKeyHandler, flagging whether the receiver is an editor
 * widget. RecordingHandler appends one KeyCall per key to a shared list and can run an action
 * mid-pass, so tests can delete or create handlers during dispatch. The tests expect a handler to
 * receive keys once it is constructed and to leave the list once deleted. One application, built
 * from fixed arguments in initTestCase, serves every test, and init re-enables global keys before
 * each one.
 */
#include <QtTest>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileOpenEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

#include <functional>
#include <stdexcept>

#include "zkapplication.h"
#include "zkglobalkeyhandler.h"

namespace {

// One recorded dispatch: the handler's name, the key, and whether the receiver counted as an
// editor.
struct KeyCall
{
    QString handler;
    int key = 0;
    bool editor = false;
};

class RecordingHandler : public ZKGlobalKeyHandler
{
public:
    RecordingHandler(const QString &name, QList<KeyCall> *calls) : m_name(name), m_calls(calls) {}

    std::function<void()> onKey;

    // The call is recorded before onKey runs, so a handler that deletes itself still leaves its
    // entry in the list.
    bool globalKeyPressEvent(QKeyEvent *event, bool receiverIsEditor) override
    {
        m_calls->append({m_name, event->key(), receiverIsEditor});
        if (onKey) {
            // The action may delete this handler: touch no member afterwards.
            auto action = onKey;
            action();
        }
        return true;
    }

private:
    QString m_name;
    QList<KeyCall> *m_calls = nullptr;
};

// A line edit under a class name of its own: not an editor.
class OwnLineEdit : public QLineEdit
{
    Q_OBJECT
};

// Without Q_OBJECT its most derived meta-object is still QLineEdit's.
class PlainSubclassLineEdit : public QLineEdit
{
};

// Throws a standard exception when given a User event, so a test can check that delivery catches
// it and carries on.
class Thrower : public QObject
{
public:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("thrown in delivery");
        return QObject::event(event);
    }
};

// Reduces recorded calls to handler names in dispatch order.
QStringList names(const QList<KeyCall> &calls)
{
    QStringList result;
    for (const KeyCall &call : calls)
        result << call.handler;
    return result;
}

// Kept at namespace scope because the application keeps using argc and argv for its whole
// lifetime; the second argument has blanks around it, which the startup file must lose, and the
// array ends with a null pointer.
int g_argc = 2;
char g_arg0[] = "tst_zkapplication";
char g_arg1[] = "  /data/a project.klpr  ";
char *g_argv[] = {g_arg0, g_arg1, nullptr};

} // namespace

class TestZKApplication : public QObject
{
    Q_OBJECT

private:
    // The one application for all tests, created in initTestCase because QTEST_APPLESS_MAIN makes
    // none.
    ZKApplication *m_app = nullptr;

private slots:
    void initTestCase()
    {
        m_app = new ZKApplication(g_argc, g_argv);
        QCOMPARE(ZKApplication::instance(), m_app);
    }

    void cleanupTestCase()
    {
        delete m_app;
        m_app = nullptr;
    }

    // A test that switches global keys off would otherwise leave them off for the next test.
    void init() { m_app->globalKeysEnabled = true; }

    void construction()
    {
        QCOMPARE(m_app->startupFile(), QStringLiteral("/data/a project.klpr"));
        QCOMPARE(m_app->editorClassNames(),
                 (QStringList{"QComboBox", "QLineEdit", "QPlainTextEdit", "QSpinBox", "QDoubleSpinBox"}));
        QVERIFY(m_app->globalKeysEnabled);
        QVERIFY(!m_app->isRunning());
    }

    void startupFile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file");
        // Only the first argument after the program counts; it is trimmed, and dropped if it is
        // empty or starts with a minus after trimming, so "--devel" hides the file that follows
        // it.
        QTest::newRow("none") << QStringList{"prog"} << "";
        QTest::newRow("trimmed") << QStringList{"prog", " \t/a b/c.klpr \n"} << "/a b/c.klpr";
        QTest::newRow("switch") << QStringList{"prog", "--devel", "/a.klpr"} << "";
        QTest::newRow("minus after blanks") << QStringList{"prog", "  -x"} << "";
        QTest::newRow("only first counts") << QStringList{"prog", "/a.klpr", "/b.klpr"} << "/a.klpr";
        QTest::newRow("empty") << QStringList{"prog", ""} << "";
    }
    void startupFile()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        QCOMPARE(ZKApplication::startupFileFromArguments(arguments), file);
    }

    // A file-open event replaces the startup file and emits openFile exactly once with the path.
    void fileOpenRequest()
    {
        QSignalSpy spy(m_app, &ZKApplication::openFile);
        QFileOpenEvent event(QStringLiteral("/tmp/opened.klpr"));
        QCoreApplication::sendEvent(m_app, &event);
        QCOMPARE(m_app->startupFile(), QStringLiteral("/tmp/opened.klpr"));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().toString(), QStringLiteral("/tmp/opened.klpr"));
    }

    // Editor status goes by the class name of the most derived meta-object: OwnLineEdit declares
    // its own name, which is not in the list, while PlainSubclassLineEdit still reports QLineEdit.
    // QTextEdit is not an editor, though QPlainTextEdit is.
    void editorFlag_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("editor");
        QTest::newRow("QComboBox") << "QComboBox" << true;
        QTest::newRow("QLineEdit") << "QLineEdit" << true;
        QTest::newRow("QPlainTextEdit") << "QPlainTextEdit" << true;
        QTest::newRow("QSpinBox") << "QSpinBox" << true;
        QTest::newRow("QDoubleSpinBox") << "QDoubleSpinBox" << true;
        QTest::newRow("QTextEdit") << "QTextEdit" << false;
        QTest::newRow("QPushButton") << "QPushButton" << false;
        QTest::newRow("QWidget") << "QWidget" << false;
        QTest::newRow("own line edit class") << "OwnLineEdit" << false;
        QTest::newRow("subclass without meta-object") << "PlainSubclassLineEdit" << true;
    }
    void editorFlag()
    {
        QFETCH(QString, kind);
        QFETCH(bool, editor);
        std::unique_ptr<QWidget> widget;
        if (kind == "QComboBox") widget = std::make_unique<QComboBox>();
        else if (kind == "QLineEdit") widget = std::make_unique<QLineEdit>();
        else if (kind == "QPlainTextEdit") widget = std::make_unique<QPlainTextEdit>();
        else if (kind == "QSpinBox") widget = std::make_unique<QSpinBox>();
        else if (kind == "QDoubleSpinBox") widget = std::make_unique<QDoubleSpinBox>();
        else if (kind == "QTextEdit") widget = std::make_unique<QTextEdit>();
        else if (kind == "QPushButton") widget = std::make_unique<QPushButton>();
        else if (kind == "OwnLineEdit") widget = std::make_unique<OwnLineEdit>();
        else if (kind == "PlainSubclassLineEdit") widget = std::make_unique<PlainSubclassLineEdit>();
        else widget = std::make_unique<QWidget>();

        QList<KeyCall> calls;
        RecordingHandler handler(QStringLiteral("h"), &calls);
        // A key sent straight to a widget that is not shown still reaches the handler exactly
        // once.
        QTest::keyClick(widget.get(), Qt::Key_A);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().key, int(Qt::Key_A));
        QCOMPARE(calls.first().editor, editor);
    }

    // In a real window the handler also sits inside the window, yet each key reaches it only once;
    // the focused line edit gives an editor flag of true and still receives its text, while the
    // focused button gives false.
    void windowPathDispatchesOnce()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *edit = new QLineEdit(&window);
        auto *button = new QPushButton(QStringLiteral("b"), &window);
        layout->addWidget(edit);
        layout->addWidget(button);
        QList<KeyCall> calls;
        auto *panel = new RecordingHandler(QStringLiteral("panel"), &calls);
        layout->addWidget(panel);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QTest::keyClick(window.windowHandle(), Qt::Key_B);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().editor, true);
        QCOMPARE(edit->text(), QStringLiteral("b"));

        button->setFocus();
        QTRY_VERIFY(button->hasFocus());
        QTest::keyClick(window.windowHandle(), Qt::Key_C);
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(1).key, int(Qt::Key_C));
        QCOMPARE(calls.at(1).editor, false);

        // A release alone adds no call, so only presses are passed on.
        QTest::keyRelease(window.windowHandle(), Qt::Key_D);
        QCOMPARE(calls.size(), 2);
    }

    void disabledKeysReachOnlyTheReceiver()
    {
        QLineEdit edit;
        QList<KeyCall> calls;
        RecordingHandler handler(QStringLiteral("h"), &calls);
        // With global keys off no handler sees the key, but the line edit still gets its text.
        m_app->globalKeysEnabled = false;
        QTest::keyClick(&edit, Qt::Key_X);
        QCOMPARE(calls.size(), 0);
        QCOMPARE(edit.text(), QStringLiteral("x"));
        m_app->globalKeysEnabled = true;
        QTest::keyClick(&edit, Qt::Key_Y);
        QCOMPARE(calls.size(), 1);
    }

    void registeringTwiceKeepsOneEntry()
    {
        QList<KeyCall> calls;
        RecordingHandler handler(QStringLiteral("h"), &calls);
        // Adding a handler that is already registered leaves one entry, so a key reaches it once.
        m_app->addKeyHandler(&handler);
        QCOMPARE(m_app->keyHandlers().count(&handler), 1);
        QWidget target;
        QTest::keyClick(&target, Qt::Key_A);
        QCOMPARE(calls.size(), 1);
    }

    // Deleting a later handler during a pass skips it and removes it from the list, and the pass
    // goes on to the next handler.
    void handlerDestroyedDuringPass()
    {
        QList<KeyCall> calls;
        auto *first = new RecordingHandler(QStringLiteral("first"), &calls);
        auto *second = new RecordingHandler(QStringLiteral("second"), &calls);
        auto *third = new RecordingHandler(QStringLiteral("third"), &calls);
        first->onKey = [second] { delete second; };
        QWidget target;
        QTest::keyClick(&target, Qt::Key_A);
        QCOMPARE(names(calls), (QStringList{"first", "third"}));
        QVERIFY(!m_app->keyHandlers().contains(second));

        // A handler that deletes itself and the next one.
        calls.clear();
        // This time first deletes third and then itself. The pass must go on to fourth, which was
        // added last, and only fourth stays registered.
        first->onKey = [first, third] {
            delete third;
            delete first;
        };
        auto *fourth = new RecordingHandler(QStringLiteral("fourth"), &calls);
        QTest::keyClick(&target, Qt::Key_B);
        QCOMPARE(names(calls), (QStringList{"first", "fourth"}));
        QCOMPARE(m_app->keyHandlers(), (QList<ZKGlobalKeyHandler *>{fourth}));
        delete fourth;
        QVERIFY(m_app->keyHandlers().isEmpty());
    }

    // A handler created during a pass does not see that key; it receives keys from the next press
    // on, as the second click shows.
    void handlerAddedDuringPass()
    {
        QList<KeyCall> calls;
        RecordingHandler first(QStringLiteral("first"), &calls);
        std::unique_ptr<RecordingHandler> added;
        first.onKey = [&] {
            if (!added)
                added = std::make_unique<RecordingHandler>(QStringLiteral("added"), &calls);
        };
        QWidget target;
        QTest::keyClick(&target, Qt::Key_A);
        QCOMPARE(names(calls), QStringList{"first"});
        QTest::keyClick(&target, Qt::Key_B);
        QCOMPARE(names(calls), (QStringList{"first", "first", "added"}));
    }

    void standardExceptionsAreSwallowed()
    {
        Thrower thrower;
        QEvent event(QEvent::User);
        // sendEvent returns false instead of letting the exception escape, and later events are
        // delivered as normal.
        QCOMPARE(QCoreApplication::sendEvent(&thrower, &event), false);
        // Delivery goes on afterwards.
        QLineEdit edit;
        QTest::keyClick(&edit, Qt::Key_Z);
        QCOMPARE(edit.text(), QStringLiteral("z"));
    }
};

// No application is made here, because initTestCase builds its own ZKApplication with chosen
// arguments.
QTEST_APPLESS_MAIN(TestZKApplication)
#include "tst_zkapplication.moc"
