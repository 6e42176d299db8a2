/*
 * Checks ZKHeaderWidget, the bar that shows the project title, the user, messages, badges and tool
 * buttons bound to the shared ZKActions. The helpers find child widgets by object name and count
 * strongly red pixels. They also save grabs when KELVANE_GRAB_DIR is set. Because the actions are
 * shared global state, init recreates them before each test, enables and shows them all, and hides
 * only Logout. Each test then builds a header, changes actions or setters, and checks the buttons'
 * visibility, text, tooltip, menus or the rendered pixels.
 */
#include <QtTest>
#include <QLabel>
#include <QMenu>
#include <QWidgetAction>

#include "zkactions.h"
#include "zkactiontoolbutton.h"
#include "zkheaderwidget.h"

namespace {

ZKActionToolButton *button(ZKHeaderWidget &header, const char *name)
{
    return header.findChild<ZKActionToolButton *>(QString::fromLatin1(name));
}

QLabel *messageLabel(ZKHeaderWidget &header)
{
    return header.findChild<QLabel *>(QStringLiteral("la_msg"));
}

QTimer *messageTimer(ZKHeaderWidget &header)
{
    return header.findChild<QTimer *>(QStringLiteral("messageTimer"));
}

bool isRed(const QColor &c)
{
    // Strongly red means nearly opaque, red above 200 and green and blue both below 60, which is
    // how the badges are picked out.
    return c.alpha() > 200 && c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

int redPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    // The loops include both the right and the bottom edge of the area, because QRect's right()
    // and bottom() name the last pixel.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += isRed(image.pixelColor(x, y)) ? 1 : 0;
    }
    return count;
}

void saveGrab(const QImage &image, const QString &name)
{
    const QString grabs = qEnvironmentVariable("KELVANE_GRAB_DIR");
    // Grabs are written only when a folder is given, so normal runs leave no files behind.
    if (!grabs.isEmpty())
        image.save(grabs + QLatin1Char('/') + name);
}

} // namespace

class TestZKHeaderWidget : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        ZKActions::createActions(true);
        for (ZKActions::Action *action : ZKActions::actions()) {
            action->setEnabled(true);
            action->setVisible(true);
        }
        // Logout starts hidden, so the user menu holds Login alone unless a test shows Logout.
        ZKActions::action(ZKActions::Logout)->setVisible(false);
    }

    void blueBarWithBlackBottomRow()
    {
        ZKHeaderWidget header;
        // As the main window holds it.
        header.setFixedHeight(26);
        header.resize(1280, 26);
        header.setProjectTitle(QStringLiteral("Interview 3"));
        header.setUserName(QStringLiteral("alice"));
        header.showMessage(QStringLiteral("Project saved"), -1);
        header.setPendingUploadsCount(3);
        header.setExportBinCount(12);
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        const QImage image = header.grab().toImage();
        saveGrab(image, QStringLiteral("header.png"));
        const int bottom = image.height() - 1;
        // Every seventh pixel of the bottom row has to be pure black.
        for (int x = 0; x < image.width(); x += 7)
            QCOMPARE(image.pixelColor(x, bottom), QColor(Qt::black));
        // The fill shows between the widgets: the spacer after the message.
        const QLabel *message = messageLabel(header);
        // A point 8 px to the right of and 2 px below the message label's top-right corner falls
        // in the spacer, where only the header's fill colour shows.
        const QPoint gap = message->geometry().topRight() + QPoint(8, 2);
        QCOMPARE(image.pixelColor(gap), QColor(0, 109, 185));
        QCOMPARE(image.pixelColor(image.width() - 1, 1), QColor(0, 109, 185));
        QCOMPARE(image.pixelColor(0, 0), QColor(0, 109, 185));

        // The icons are white on the blue.
        const ZKActionToolButton *save = button(header, "btn_save");
        QVERIFY(save->isVisible());
        const QImage icon = save->icon().pixmap(save->iconSize()).toImage();
        int white = 0;
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                const QColor c = icon.pixelColor(x, y);
                if (c.alpha() > 0) {
                    // Every pixel that is not fully transparent has to be pure white in RGB. More
                    // than 10 such pixels shows that the icon is actually drawn.
                    QCOMPARE(c.rgb() & 0xffffff, 0xffffffu);
                    ++white;
                }
            }
        }
        QVERIFY(white > 10);
    }

    void buttonsFollowTheirActions()
    {
        ZKHeaderWidget header;
        header.resize(1280, 26);
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        ZKActions::action(ZKActions::SaveProject)->setEnabled(false);
        // A disabled action hides its button instead of greying it out.
        QVERIFY(!button(header, "btn_save")->isVisible());
        ZKActions::action(ZKActions::SaveProject)->setEnabled(true);
        QVERIFY(button(header, "btn_save")->isVisible());

        // Undo and redo follow the Close Project action, not their own.
        ZKActions::action(ZKActions::Undo)->setEnabled(false);
        QVERIFY(button(header, "btn_undo")->isVisible());
        ZKActions::action(ZKActions::CloseProject)->setEnabled(false);
        QVERIFY(!button(header, "btn_undo")->isVisible());
        QVERIFY(!button(header, "btn_redo")->isVisible());
        ZKActions::action(ZKActions::CloseProject)->setEnabled(true);
        QVERIFY(button(header, "btn_undo")->isVisible());

        // A click triggers the bound action.
        QSignalSpy triggered(ZKActions::action(ZKActions::SaveProject), &QAction::triggered);
        button(header, "btn_save")->click();
        QCOMPARE(triggered.count(), 1);
    }

    void longTitleIsElided()
    {
        ZKHeaderWidget header;
        ZKActionToolButton *project = button(header, "btn_project");
        // The 21-character phrase repeated 15 times gives 315 characters, cut to exactly 300.
        const QString title = QStringLiteral("A long project title ").repeated(15).left(300);
        QCOMPARE(title.size(), 300);
        // Blanks around the title are trimmed, so the shown text must start with the title's own
        // first characters.
        header.setProjectTitle(QStringLiteral("  ") + title + QStringLiteral("  "));
        const QString shown = project->text();
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(title.startsWith(shown.chopped(1)));
        // The elided text, ellipsis included, fits within 190 px in the button's font.
        QVERIFY(QFontMetrics(project->font()).horizontalAdvance(shown) <= 190);
        QCOMPARE(project->toolTip(), QStringLiteral("Project Details\n") + title.trimmed());

        // The title stays through changes of the action.
        QAction *details = ZKActions::action(ZKActions::ProjectDetails);
        details->setShortcut(QKeySequence(QStringLiteral("F6")));
        // Disabling and re-enabling the action, and changing its shortcut, must not reset the
        // button's text to the action's own text.
        details->setEnabled(false);
        details->setEnabled(true);
        QCOMPARE(project->text(), shown);
        QCOMPARE(project->toolTip(), QStringLiteral("Project Details\n") + title.trimmed());

        header.setProjectTitle(QStringLiteral("Short"));
        QCOMPARE(project->text(), QStringLiteral("Short"));
    }

    void userName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("name") << QStringLiteral("alice") << QStringLiteral("alice");
        QTest::newRow("trimmed") << QStringLiteral("  bob ") << QStringLiteral("bob");
        // An empty name and a name of blanks only both show the logged-out text.
        QTest::newRow("empty") << QString() << QStringLiteral("Not logged in");
        QTest::newRow("blanks only") << QStringLiteral("   ") << QStringLiteral("Not logged in");
    }

    void userName()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        ZKHeaderWidget header;
        header.setUserName(name);
        QCOMPARE(button(header, "btn_user")->text(), shown);
    }

    void messagesTimeOut()
    {
        ZKHeaderWidget header;
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        QLabel *label = messageLabel(header);
        QTimer *timer = messageTimer(header);
        QVERIFY(timer);
        QVERIFY(label->text().isEmpty());
        QVERIFY(label->isVisible());

        // -1 keeps the text until the next message.
        header.showMessage(QStringLiteral("Kept"), -1);
        QCOMPARE(label->text(), QStringLiteral("Kept"));
        QVERIFY(!timer->isActive());

        // A second message within the timeout restarts it with the new one.
        header.showMessage(QStringLiteral("First"), 60000);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 60000);
        // The new message replaces the text, and the single-shot timer restarts with the new
        // interval.
        header.showMessage(QStringLiteral("Second"), 50);
        QCOMPARE(label->text(), QStringLiteral("Second"));
        QCOMPARE(timer->interval(), 50);
        QVERIFY(timer->isSingleShot());
        // When the timer fires, the label is hidden rather than cleared, so the next message must
        // show it again.
        QTRY_VERIFY_WITH_TIMEOUT(!label->isVisible(), 10000);

        header.showMessage(QStringLiteral("Again"), -1);
        QVERIFY(label->isVisible());
        QVERIFY(!timer->isActive());
    }

    void badges_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("badge");
        QTest::newRow("uploads 12") << QStringLiteral("btn_uploads") << 12 << true;
        QTest::newRow("uploads 1") << QStringLiteral("btn_uploads") << 1 << true;
        QTest::newRow("uploads 0") << QStringLiteral("btn_uploads") << 0 << false;
        // A negative count shows no badge, just like zero.
        QTest::newRow("uploads -3") << QStringLiteral("btn_uploads") << -3 << false;
        QTest::newRow("workshop 12") << QStringLiteral("btn_exportBin") << 12 << true;
        QTest::newRow("workshop 0") << QStringLiteral("btn_exportBin") << 0 << false;
    }

    void badges()
    {
        QFETCH(QString, buttonName);
        QFETCH(int, count);
        QFETCH(bool, badge);
        ZKHeaderWidget header;
        // A badge before: a count of 0 must take it away again.
        header.setPendingUploadsCount(5);
        header.setExportBinCount(5);
        if (buttonName == QStringLiteral("btn_uploads"))
            header.setPendingUploadsCount(count);
        else
            header.setExportBinCount(count);
        const ZKActionToolButton *target = button(header, buttonName.toLatin1().constData());
        const QSize size = target->iconSize();
        // The pixmap may come back larger than requested on a high-density screen, so it is scaled
        // to the icon size before pixel positions are used.
        const QImage icon = target->icon().pixmap(size).toImage().scaled(size);
        // The badge is expected only in the bottom-right 12×12 corner; the area above and left of
        // it must have no red.
        const QRect corner(size.width() - 12, size.height() - 12, 12, 12);
        const QRect rest(0, 0, size.width() - 12, size.height() - 12);
        if (badge) {
            QVERIFY(redPixels(icon, corner) > 30);
        } else {
            QCOMPARE(redPixels(icon, corner), 0);
        }
        QCOMPARE(redPixels(icon, rest), 0);
        if (count == 12)
            saveGrab(icon, QStringLiteral("badge_%1.png").arg(buttonName));
    }

    void creditInfo_data()
    {
        QTest::addColumn<int>("used");
        QTest::addColumn<int>("left");
        QTest::addColumn<QString>("text");
        // Seconds are shown as hh:mm:ss, with hours running past 24: 90061 is 25 h, 1 min and 1 s,
        // so it shows as 25:01:01. A negative value shows "(not set)", while zero shows 00:00:00.
        QTest::newRow("unset, an hour") << -1 << 3600 << QStringLiteral("Time used: (not set)\nTime left: 01:00:00");
        QTest::newRow("both set") << 59 << 90061 << QStringLiteral("Time used: 00:00:59\nTime left: 25:01:01");
        QTest::newRow("zero, unset") << 0 << -5 << QStringLiteral("Time used: 00:00:00\nTime left: (not set)");
    }

    void creditInfo()
    {
        QFETCH(int, used);
        QFETCH(int, left);
        QFETCH(QString, text);
        ZKHeaderWidget header;
        ZKActions::action(ZKActions::Logout)->setVisible(true);
        header.setCreditInfo(used, left);
        QMenu *menu = button(header, "btn_user")->menu();
        QVERIFY(menu);
        const QList<QAction *> entries = menu->actions();
        // With credit info set and Logout visible, the menu is expected to hold the credit label
        // followed by Logout.
        QCOMPARE(entries.size(), 2);
        auto *credit = qobject_cast<QWidgetAction *>(entries.at(0));
        QVERIFY(credit);
        auto *label = qobject_cast<QLabel *>(credit->defaultWidget());
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        QCOMPARE(label->margin(), 5);
        QCOMPARE(entries.at(1), ZKActions::action(ZKActions::Logout));
    }

    void userMenuFollowsLogout()
    {
        ZKHeaderWidget header;
        QMenu *menu = button(header, "btn_user")->menu();
        QCOMPARE(button(header, "btn_user")->popupMode(), QToolButton::InstantPopup);
        // The button opens its menu on any click. While Logout is hidden the menu holds Login
        // alone, and showing or hiding Logout adds or removes it at the end.
        QCOMPARE(menu->actions(), (QList<QAction *>{ZKActions::action(ZKActions::Login)}));
        ZKActions::action(ZKActions::Logout)->setVisible(true);
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions().at(1), ZKActions::action(ZKActions::Logout));
        ZKActions::action(ZKActions::Logout)->setVisible(false);
        QCOMPARE(menu->actions(), (QList<QAction *>{ZKActions::action(ZKActions::Login)}));
    }

    void drawingsMenuShowsTheButton()
    {
        ZKHeaderWidget header;
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        ZKActionToolButton *drawings = button(header, "btn_drawings");
        QVERIFY(!drawings->isVisible());
        QCOMPARE(drawings->toolTip(), QStringLiteral("Show available drawings"));
        QMenu empty;
        // A menu with no entries leaves the button hidden; only a non-empty menu shows it, and
        // nullptr hides it again.
        header.setDrawingsMenu(&empty);
        QVERIFY(!drawings->isVisible());
        QMenu menu;
        menu.addAction(QStringLiteral("Current User"));
        header.setDrawingsMenu(&menu);
        QVERIFY(drawings->isVisible());
        QCOMPARE(drawings->menu(), &menu);
        QCOMPARE(drawings->popupMode(), QToolButton::InstantPopup);
        header.setDrawingsMenu(nullptr);
        QVERIFY(!drawings->isVisible());
    }

    void fullscreenIconFollowsTheAction()
    {
        ZKHeaderWidget header;
        ZKActionToolButton *fullscreen = button(header, "btn_fullscreen");
        const QImage off = fullscreen->icon().pixmap(fullscreen->iconSize()).toImage();
        ZKActions::action(ZKActions::Fullscreen)->setChecked(true);
        const QImage on = fullscreen->icon().pixmap(fullscreen->iconSize()).toImage();
        // Checking the action swaps the icon, and unchecking it brings back the same image as
        // before.
        QVERIFY(off != on);
        ZKActions::action(ZKActions::Fullscreen)->setChecked(false);
        QCOMPARE(fullscreen->icon().pixmap(fullscreen->iconSize()).toImage(), off);
    }
};

QTEST_MAIN(TestZKHeaderWidget)
#include "tst_zkheaderwidget.moc"
