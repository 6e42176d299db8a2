// Context menu of the transcription panel.

#include "tst_zktranscriptioncontrol_fixture.h"

#include "zkgrab.h"
#include "zkpermanentmenu.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>

using namespace ZKProject;

namespace {

// Rows: 0 mine "m1" at 1 s, 1 bob's "b1" at 5 s, 2 mine "m2" at 10 s,
// 3 bob's "b2" at 15 s (hidden for me), 4 cid's "c1" at 20 s.
struct MenuFixture : TranscriptFixture
{
    // Third user's timeline, added only in MenuFixture, so the menu tests cover more than one
    // other user.
    Timeline *cids = nullptr;

    // online passes 1 to setOnlineMode; the menu tests show that setting as an offline copy of an
    // online project, which offers the Authors and Show hidden entries.
    explicit MenuFixture(bool online = false)
    {
        cids = addTimeline("tcid", "Cid");
        addUtterance(mine, QStringLiteral("m1"), 1, 4, QStringLiteral("mine one"), QStringLiteral("Me"));
        addUtterance(bobs, QStringLiteral("b1"), 5, 9, QStringLiteral("bob one"), QStringLiteral("Bob"));
        addUtterance(mine, QStringLiteral("m2"), 10, 14, QStringLiteral("mine two"), QStringLiteral("Me"));
        addUtterance(bobs, QStringLiteral("b2"), 15, 19, QStringLiteral("bob two"), QStringLiteral("Bob"));
        addUtterance(cids, QStringLiteral("c1"), 20, 24, QStringLiteral("cid one"), QStringLiteral("Cid"));
        // Hidden state lives in the current user's timeline; tests query it through mine, even for
        // other users' utterances.
        mine->hideUtterance(Id("b2"));
        state()->setOnlineMode(online ? 1 : 0, false);
    }

    // Each row is added as a whole-row selection in list order; menuCopies and menuPlayFromHere
    // show that order is kept: {2, 0} copies m2 before m1 and plays from 10 s.
    void select(const QList<int> &rows)
    {
        view()->clearSelection();
        for (int row : rows)
            view()->selectionModel()->select(model()->index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    QStringList entryNames(QMenu *menu)
    {
        QStringList names;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            // A submenu entry is named by its QMenu's objectName, as menuAuthors is.
            names << (action->menu() ? action->menu()->objectName() : action->objectName());
        }
        return names;
    }

    QAction *entry(QMenu *menu, const char *name)
    {
        // findChild searches recursively by default, so entries inside submenus are found too.
        return menu->findChild<QAction *>(QLatin1String(name));
    }

    // Builds the menu and runs the entry.
    void run(const char *name, bool checked = false)
    {
        // The menu is built afresh each time, so checkable entries show the current state.
        std::unique_ptr<QMenu> menu(control->createContextMenu(nullptr));
        QAction *action = entry(menu.get(), name);
        // QVERIFY2 inside this void helper returns only from run; the calling test goes on and
        // fails at its next check.
        QVERIFY2(action, name);
        if (action->isCheckable())
            action->setChecked(checked);
        control->runContextMenuEntry(action);
    }

    QStringList rowIds()
    {
        // Ids in the model's row order, read from column 0 through UtteranceIdRole.
        QStringList ids;
        for (int row = 0; row < model()->rowCount(); ++row)
            ids << model()->data(model()->index(row, 0), ZKTranscriptModel::UtteranceIdRole).toString();
        return ids;
    }
};

// Entries that follow any selection: the given ones, then the three copies and Play from here.
QStringList withCopies(QStringList first)
{
    return first << ZKTranscriptionControl::menuCopyCsv << ZKTranscriptionControl::menuCopyHtml
                 << ZKTranscriptionControl::menuCopyText << ZKTranscriptionControl::menuPlayFromHere;
}

} // namespace

void TestZKTranscriptionControl::menuEntries_data()
{
    QTest::addColumn<QList<int>>("selection");
    QTest::addColumn<bool>("online");
    QTest::addColumn<QStringList>("names");

    const QString scroll = QLatin1String(ZKTranscriptionControl::menuScrollWithPlayback);
    // Remove is offered for own rows, Hide for another user's visible row and Unhide for a hidden
    // one; with nothing selected a local project offers only the scroll switch, and an offline
    // copy adds Authors and Show hidden before it.
    QTest::newRow("own rows") << QList<int>{0, 2} << false
                              << withCopies({ZKTranscriptionControl::menuRemove}) + QStringList{scroll};
    QTest::newRow("another user's visible row")
        << QList<int>{1} << false << withCopies({ZKTranscriptionControl::menuHide}) + QStringList{scroll};
    QTest::newRow("another user's hidden row")
        << QList<int>{3} << false << withCopies({ZKTranscriptionControl::menuUnhide}) + QStringList{scroll};
    QTest::newRow("all kinds")
        << QList<int>{0, 1, 3} << false
        << withCopies({ZKTranscriptionControl::menuRemove, ZKTranscriptionControl::menuHide,
                       ZKTranscriptionControl::menuUnhide})
               + QStringList{scroll};
    QTest::newRow("nothing selected in a local project") << QList<int>{} << false << QStringList{scroll};
    QTest::newRow("nothing selected in an offline copy")
        << QList<int>{} << true
        << QStringList{ZKTranscriptionControl::menuAuthors, ZKTranscriptionControl::menuShowHidden, scroll};
}

void TestZKTranscriptionControl::menuEntries()
{
    QFETCH(QList<int>, selection);
    QFETCH(bool, online);
    QFETCH(QStringList, names);
    MenuFixture f(online);
    QVERIFY(f.show());
    f.select(selection);
    std::unique_ptr<QMenu> menu(f.control->createContextMenu(nullptr));
    QVERIFY(menu);
    QCOMPARE(f.entryNames(menu.get()), names);

    // Without a timeline of the current user there is no menu.
    f.state()->setActiveUser(QStringLiteral("nobody"));
    // createContextMenu returns null in that case.
    QVERIFY(!f.control->createContextMenu(nullptr));
}

void TestZKTranscriptionControl::menuRemoveOwnOnly()
{
    MenuFixture f;
    QVERIFY(f.show());
    // Own rows 0 and 2 are mixed with bob's row 1; only own utterances are removed, with a single
    // utterancesChanged, and both of bob's stay.
    f.select({0, 1, 2});
    QSignalSpy changed(f.mine, &Timeline::utterancesChanged);
    f.run(ZKTranscriptionControl::menuRemove);
    QCOMPARE(changed.count(), 1);
    QVERIFY(f.mine->utterances().isEmpty());
    QCOMPARE(f.bobs->utterances().size(), 2);
    // b2 still has a row although hidden for me, since hidden utterances are shown until the
    // switch is turned off.
    QCOMPARE(f.rowIds(), (QStringList{"b1", "b2", "c1"}));
}

void TestZKTranscriptionControl::menuHideAndUnhide()
{
    // An offline copy of an online project: the switch of hidden utterances is offered.
    MenuFixture f(true);
    QVERIFY(f.show());
    // Rows 0, 1 and 4: Hide acts only on other users' rows, so m1 stays visible while b1 and c1
    // are hidden.
    f.select({0, 1, 4});
    f.run(ZKTranscriptionControl::menuHide);
    QVERIFY(f.mine->isUtteranceHidden(Id("b1")));
    QVERIFY(f.mine->isUtteranceHidden(Id("c1")));
    QVERIFY(!f.mine->isUtteranceHidden(Id("m1")));
    // Hidden utterances are shown, in gray.
    QCOMPARE(f.model()->rowCount(), 5);
    // Row 1 is b1, now hidden.
    QCOMPARE(f.model()->data(f.model()->index(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(Qt::gray));

    // Rows 1 and 3 are b1 and b2, hidden since the fixture; c1 is not selected and stays hidden.
    f.select({1, 3});
    f.run(ZKTranscriptionControl::menuUnhide);
    QVERIFY(!f.mine->isUtteranceHidden(Id("b1")));
    QVERIFY(!f.mine->isUtteranceHidden(Id("b2")));
    QVERIFY(f.mine->isUtteranceHidden(Id("c1")));

    // Switching hidden utterances off drops them from the table.
    f.run(ZKTranscriptionControl::menuShowHidden, false);
    QVERIFY(!f.state()->showHiddenUtterances());
    // c1 is still hidden, so it drops out; b1 and b2 are unhidden and stay.
    QCOMPARE(f.rowIds(), (QStringList{"m1", "b1", "m2", "b2"}));
}

void TestZKTranscriptionControl::menuAuthorsClearAll()
{
    MenuFixture f(true);
    QVERIFY(f.show());
    std::unique_ptr<QMenu> menu(f.control->createContextMenu(nullptr));
    // The Authors submenu has one checkable entry per user with a count of their utterances, plus
    // select-all and clear-all entries told apart by their action data.
    auto *authors = menu->findChild<ZKPermanentMenu *>(QLatin1String(ZKTranscriptionControl::menuAuthors));
    QVERIFY(authors);
    QCOMPARE(authors->title(), QStringLiteral("Authors"));
    QMap<QString, QAction *> byUser;
    QStringList texts;
    for (QAction *action : authors->actions()) {
        if (action->isCheckable()) {
            byUser.insert(action->data().toString(), action);
            texts << action->text();
            QVERIFY(action->isChecked());
        }
    }
    texts.sort();
    // me has m1 and m2, bob has b1 and b2, cid has c1; sorted because the menu's order is not
    // asserted.
    QCOMPARE(texts, (QStringList{"bob (2 entries)", "cid (1 entries)", "me (2 entries)"}));
    QAction *clearAll = nullptr;
    QAction *selectAll = nullptr;
    for (QAction *action : authors->actions()) {
        if (action->data().toString() == QLatin1String("[clearall]"))
            clearAll = action;
        if (action->data().toString() == QLatin1String("[selectall]"))
            selectAll = action;
    }
    QVERIFY(clearAll && selectAll);
    QVERIFY(!clearAll->isCheckable());

    // With no user checked nothing is filtered: hiddenUtteranceUsers is empty and all five rows
    // remain.
    clearAll->trigger();
    for (QAction *action : std::as_const(byUser))
        QVERIFY(!action->isChecked());
    QVERIFY(f.mine->hiddenUtteranceUsers().isEmpty());
    QCOMPARE(f.model()->rowCount(), 5);

    // Checking one user after clearing all hides every other user, so only bob's two rows remain.
    byUser.value(QStringLiteral("bob"))->trigger();
    QVERIFY(byUser.value(QStringLiteral("bob"))->isChecked());
    QVERIFY(!f.mine->isUtteranceUserHidden(Id("bob")));
    QVERIFY(f.mine->isUtteranceUserHidden(Id("cid")));
    QVERIFY(f.mine->isUtteranceUserHidden(Id("me")));
    QCOMPARE(f.rowIds(), (QStringList{"b1", "b2"}));

    // Select all leaves no user hidden and brings back all five rows.
    selectAll->trigger();
    QVERIFY(f.mine->hiddenUtteranceUsers().isEmpty());
    QCOMPARE(f.model()->rowCount(), 5);
}

void TestZKTranscriptionControl::menuPlayFromHere()
{
    MenuFixture f;
    QVERIFY(f.show());
    // Seeks to the first selected row's start, m2 at 10 s, not the earliest row, with one
    // seekPosChanged.
    f.select({2, 0});
    QSignalSpy seek(f.state(), &State::seekPosChanged);
    f.run(ZKTranscriptionControl::menuPlayFromHere);
    QCOMPARE(seek.count(), 1);
    QCOMPARE(f.state()->seekPos(), 10.0);
}

void TestZKTranscriptionControl::menuCopies()
{
    MenuFixture f;
    QVERIFY(f.show());
    f.select({2, 0});
    f.run(ZKTranscriptionControl::menuCopyCsv);
    // Each CSV line holds speaker, start, end and text, all quoted, times as hh:mm:ss.mmm, in
    // selection order.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("\"Me\",\"00:00:10.000\",\"00:00:14.000\",\"mine two\"\n"
                            "\"Me\",\"00:00:01.000\",\"00:00:04.000\",\"mine one\"\n"));

    f.run(ZKTranscriptionControl::menuCopyHtml);
    const QString html = QGuiApplication::clipboard()->mimeData()->html();
    // The first cell is the row number, 3 for model row 2, right aligned in Courier New; no bold
    // text appears.
    QVERIFY(html.startsWith(QStringLiteral("<body><table border='1' cellspacing='0'><tr><td valign='top' "
                                           "align='right'><font face='Courier New'>3</font></td>")));
    QVERIFY(!html.contains(QStringLiteral("<b>")));
    QVERIFY(html.indexOf(QStringLiteral("mine two")) < html.indexOf(QStringLiteral("mine one")));

    f.run(ZKTranscriptionControl::menuCopyText);
    const QString text = QGuiApplication::clipboard()->text();
    const QString nbsp(QChar(0x00A0));
    // Plain text joins the fields with spaces, every space then becomes a non-breaking space, and
    // lines end in CRLF; an HTML version is set along with it.
    QCOMPARE(text, QStringLiteral("3 00:00:10.000 00:00:14.000 Me mine two\r\n1 00:00:01.000 00:00:04.000 Me mine one\r\n")
                       .replace(QLatin1Char(' '), nbsp));
    QVERIFY(QGuiApplication::clipboard()->mimeData()->html().startsWith(
        QStringLiteral("<body><font face='Courier New'>3&nbsp;00:00:10.000")));
}

void TestZKTranscriptionControl::menuSwitches()
{
    MenuFixture f(true);
    QVERIFY(f.show());
    std::unique_ptr<QMenu> menu(f.control->createContextMenu(nullptr));
    QAction *showHidden = f.entry(menu.get(), ZKTranscriptionControl::menuShowHidden);
    QAction *scroll = f.entry(menu.get(), ZKTranscriptionControl::menuScrollWithPlayback);
    // Show hidden starts checked in the offline copy, scroll with playback unchecked.
    QVERIFY(showHidden->isCheckable() && showHidden->isChecked());
    QVERIFY(scroll->isCheckable() && !scroll->isChecked());
    QSignalSpy utterances(f.state(), &State::utterancesChanged);
    showHidden->setChecked(false);
    f.control->runContextMenuEntry(showHidden);
    QCOMPARE(utterances.count(), 1);
    QVERIFY(!f.state()->showHiddenUtterances());
    scroll->setChecked(true);
    f.control->runContextMenuEntry(scroll);
    QVERIFY(f.control->isScrollWithPlayback());
    // A menu built afterwards shows both new states.
    menu.reset(f.control->createContextMenu(nullptr));
    QVERIFY(f.entry(menu.get(), ZKTranscriptionControl::menuScrollWithPlayback)->isChecked());
    QVERIFY(!f.entry(menu.get(), ZKTranscriptionControl::menuShowHidden)->isChecked());
}

// The menu as the user sees it: a right click on a row, the menu and its
// "Authors" submenu grabbed, then "Hide" clicked.
void TestZKTranscriptionControl::menuPopup()
{
    MenuFixture f(true);
    QVERIFY(f.show());
    f.setTranscribing(true);
    f.select({1});
    // step marks the phases: 0 main menu open, 1 Authors submenu opened, 2 back on the main menu
    // after closing it, 3 Hide clicked.
    int step = 0;
    QTimer driver;
    driver.setInterval(30);
    // The right click below does not return until the menu closes, so this timer drives the menu
    // from inside that click.
    connect(&driver, &QTimer::timeout, this, [&] {
        auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!popup)
            return;
        if (step == 0) {
            ZKTest::grabWidget(popup, QStringLiteral("transcript_context_menu"));
            QAction *authors = nullptr;
            // The entry with a submenu is taken as Authors, which step 1 confirms by the popup's
            // objectName.
            for (QAction *action : popup->actions())
                if (action->menu())
                    authors = action;
            popup->setActiveAction(authors);
            // Opened at the top right of its entry, where the submenu would appear on hover, while
            // setActiveAction keeps that entry highlighted.
            authors->menu()->popup(popup->mapToGlobal(popup->actionGeometry(authors).topRight()));
            step = 1;
        } else if (step == 1 && popup->objectName() == QLatin1String(ZKTranscriptionControl::menuAuthors)) {
            ZKTest::grabWidget(popup, QStringLiteral("transcript_context_menu_authors"));
            // Closing the submenu makes the main menu the active popup again, which step 2 waits
            // for.
            popup->close();
            step = 2;
        } else if (step == 2 && popup->objectName() != QLatin1String(ZKTranscriptionControl::menuAuthors)) {
            for (QAction *action : popup->actions()) {
                if (action->objectName() == QLatin1String(ZKTranscriptionControl::menuHide)) {
                    // Clicked at the entry's centre in the popup's own coordinates; Hide then acts
                    // on the selected row 1, b1.
                    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(action).center());
                    step = 3;
                }
            }
        }
    });
    driver.start();
    const QRect cell = f.view()->visualRect(f.cell(1, ZKTranscriptColumnText));
    // The right click lands on row 1's text cell, so the selection stays on b1.
    QTest::mouseClick(f.view()->viewport(), Qt::RightButton, {}, cell.center());
    driver.stop();
    QCOMPARE(step, 3);
    QVERIFY(f.mine->isUtteranceHidden(Id("b1")));
}
