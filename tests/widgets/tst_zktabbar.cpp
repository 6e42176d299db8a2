#include <QtTest>

#include "zkgrabkeeper.h"
#include "zktabbar.h"
#include "zktabbarbutton.h"

#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// Counts the paint events of one widget and notes when the first came.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *watched) { watched->installEventFilter(this); }

    int count = 0;
    qint64 firstAfterMs = -1; // on the clock below
    QElapsedTimer clock;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            if (count == 0 && clock.isValid())
                firstAfterMs = clock.elapsed();
            ++count;
        }
        return QObject::eventFilter(watched, event);
    }
};

void sendPress(QWidget *w, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, w->mapToGlobal(pos), button, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

void sendEnter(QWidget *w)
{
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    QEnterEvent enter(pos, w->mapTo(w->window(), pos), w->mapToGlobal(pos));
    QCoreApplication::sendEvent(w, &enter);
}

// The tab bar at the top of a window.
struct Rig
{
    static constexpr int kHeight = 24;
    QWidget window;
    ZKTabBar *bar = nullptr;
    explicit Rig(int width)
    {
        window.resize(width + 20, 80);
        bar = new ZKTabBar(&window);
        bar->setGeometry(10, 10, width, kHeight);
        window.show();
    }
    // Waits until the deferred repaint of the last change has happened.
    bool settle() const
    {
        return QTest::qWaitFor([this] { return bar->updatesEnabled(); }, 30000);
    }
    // Whether the whole tab lies inside the visible part of the strip.
    bool isShown(int index) const
    {
        QWidget *viewport = bar->scrollArea()->viewport();
        const ZKTabBarButton *tab = bar->tab(index);
        const QRect inViewport(tab->mapTo(viewport, QPoint(0, 0)), tab->size());
        return viewport->rect().contains(inViewport);
    }
    static int tabWidth()
    {
        ZKTabBar probe;
        return probe.tabWidth();
    }
    // A strip in which two tabs fit and three do not.
    static int widthForTwoTabs() { return 2 * tabWidth() + (kHeight - 1) + 30 + 10; }
};

bool isTransparent(const QImage &image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) == 0;
}

} // namespace

class TestZKTabBar : public QObject
{
    Q_OBJECT

private slots:
    // Three inserts and a selection in one burst paint the strip once, no
    // earlier than 20 ms after the last call; the third tab is then selected
    // and scrolled into view.
    void burstPaintsOnce()
    {
        Rig rig(Rig::widthForTwoTabs());
        ZKTabBar *bar = rig.bar;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        PaintCounter counter(bar->contentWidget());
        QTest::qWait(50); // let the first showing finish painting
        counter.count = 0;

        bar->addTab(QStringLiteral("One"));
        bar->addTab(QStringLiteral("Two"));
        bar->addTab(QStringLiteral("Three"));
        bar->setCurrentIndex(2);
        counter.clock.start();
        QVERIFY(!bar->updatesEnabled());
        QCOMPARE(counter.count, 0);

        QTRY_COMPARE(counter.count, 1);
        QVERIFY2(counter.firstAfterMs >= ZKTabBar::kRepaintDelayMs - 2, qPrintable(QString::number(counter.firstAfterMs)));
        QVERIFY(bar->updatesEnabled());
        // Nothing more comes after it.
        QTest::qWait(100);
        QCOMPARE(counter.count, 1);

        QCOMPARE(bar->currentIndex(), 2);
        QVERIFY(!bar->tab(0)->isSelected() && !bar->tab(1)->isSelected() && bar->tab(2)->isSelected());
        QVERIFY(bar->scrollArea()->horizontalScrollBar()->value() > 0);
        QVERIFY(rig.isShown(2));
    }

    // Inserting before the current tab keeps the index, which then names the
    // tab that was first; the selected flags stay until the next selection.
    void insertAtZeroKeepsIndex()
    {
        Rig rig(600);
        ZKTabBar *bar = rig.bar;
        bar->addTab(QStringLiteral("A"));
        bar->addTab(QStringLiteral("B"));
        bar->setCurrentIndex(1);
        QSignalSpy changed(bar, &ZKTabBar::currentChanged);
        ZKTabBarButton *inserted = bar->insertTab(0, QStringLiteral("C"));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(bar->count(), 3);
        QCOMPARE(bar->tab(0), inserted);
        QCOMPARE(bar->currentIndex(), 1);
        QCOMPARE(bar->tabText(1), QStringLiteral("A"));
        QVERIFY(!bar->tab(1)->isSelected());
        QVERIFY(bar->tab(2)->isSelected());
        QVERIFY(rig.settle());
        // The strip shows the tabs in list order, the add button after them.
        for (int i = 1; i < bar->count(); ++i)
            QVERIFY(bar->tab(i - 1)->x() < bar->tab(i)->x());
        QCOMPARE(bar->addButton()->x(), bar->tab(2)->x() + bar->tabWidth());
        // An index past the end appends.
        bar->insertTab(99, QStringLiteral("D"));
        QCOMPARE(bar->tabText(3), QStringLiteral("D"));
    }

    // clear() keeps the current index; the scroll request of a selection in
    // the same burst finds no such tab, scrolls nothing and is not carried
    // over to tabs added later. Indices outside the list read empty values
    // and are ignored when set.
    void clearKeepsIndexAndScrollsNothing()
    {
        Rig rig(Rig::widthForTwoTabs());
        ZKTabBar *bar = rig.bar;
        QList<QPointer<ZKTabBarButton>> old;
        for (int i = 0; i < 6; ++i)
            old << bar->addTab(QStringLiteral("Tab %1").arg(i));
        QVERIFY(rig.settle());
        QScrollBar *scroll = bar->scrollArea()->horizontalScrollBar();
        QCOMPARE(scroll->value(), 0);

        bar->setCurrentIndex(5);
        bar->clear();
        QCOMPARE(bar->currentIndex(), 5);
        QCOMPARE(bar->count(), 0);
        QVERIFY(rig.settle());
        QCOMPARE(scroll->value(), 0);
        QTRY_VERIFY(std::all_of(old.cbegin(), old.cend(), [](const auto &tab) { return tab.isNull(); }));

        for (int i = 0; i < 6; ++i)
            bar->addTab(QStringLiteral("New %1").arg(i));
        QVERIFY(rig.settle());
        QCOMPARE(scroll->value(), 0);
        QVERIFY(!bar->tab(5)->isSelected());
        // A selection further on scrolls its tab into view.
        bar->setCurrentIndex(3);
        QVERIFY(rig.settle());
        QVERIFY(rig.isShown(3));
        QVERIFY(scroll->value() > 0);
        QVERIFY(!bar->leftButton()->isHidden() && !bar->rightButton()->isHidden());
        ZKTest::keepGrab(bar->grab().toImage(), QStringLiteral("tabbar_many"));

        QCOMPARE(bar->tabText(6), QString());
        QCOMPARE(bar->tabText(-1), QString());
        QVERIFY(!bar->tabData(6).isValid());
        bar->setTabText(6, QStringLiteral("x"));
        bar->setTabData(-1, 7);
        bar->setTabText(2, QStringLiteral("Renamed"));
        bar->setTabData(2, QStringLiteral("sg42"));
        QCOMPARE(bar->tabText(2), QStringLiteral("Renamed"));
        QCOMPARE(bar->tabData(2).toString(), QStringLiteral("sg42"));
    }

    // No scroll button while the tabs fit; ">" once they do not; scrolling to
    // the end hides ">" and shows "<", and back again.
    void scrollButtons()
    {
        Rig rig(Rig::widthForTwoTabs());
        ZKTabBar *bar = rig.bar;
        QToolButton *left = bar->leftButton();
        QToolButton *right = bar->rightButton();
        QCOMPARE(left->text(), QStringLiteral("<"));
        QCOMPARE(right->text(), QStringLiteral(">"));
        QCOMPARE(left->geometry(), QRect(0, 0, 20, 20));
        QCOMPARE(right->geometry(), QRect(bar->width() - 20, 0, 20, 20));

        // Before the first tab the add button sits at the bar's corner.
        QCOMPARE(bar->addButton()->parentWidget(), bar);
        QCOMPARE(bar->addButton()->pos(), QPoint(0, 0));
        QCOMPARE(bar->addButton()->size(), QSize(Rig::kHeight - 1, Rig::kHeight - 1));

        bar->addTab(QStringLiteral("One"));
        bar->addTab(QStringLiteral("Two"));
        QVERIFY(rig.settle());
        QVERIFY(left->isHidden() && right->isHidden());
        QCOMPARE(bar->addButton()->parentWidget(), bar->contentWidget());

        bar->addTab(QStringLiteral("Three"));
        QVERIFY(rig.settle());
        QVERIFY(left->isHidden());
        QVERIFY(!right->isHidden());
        QScrollBar *scroll = bar->scrollArea()->horizontalScrollBar();
        QCOMPARE(scroll->value(), 0);
        bar->addTab(QStringLiteral("Four"));
        QVERIFY(rig.settle());

        int clicks = 0;
        while (!right->isHidden() && clicks < 10) {
            const int before = scroll->value();
            QTest::mouseClick(right, Qt::LeftButton);
            ++clicks;
            QCOMPARE(scroll->value(), qMin(before + bar->tabWidth(), scroll->maximum()));
            ZKTest::keepGrab(bar->grab().toImage(), QStringLiteral("tabbar_overflow_%1").arg(clicks));
        }
        QVERIFY(right->isHidden());
        QVERIFY(!left->isHidden());
        QCOMPARE(scroll->value(), scroll->maximum());
        QVERIFY(rig.isShown(3));

        while (!left->isHidden() && clicks < 20) {
            QTest::mouseClick(left, Qt::LeftButton);
            ++clicks;
        }
        QVERIFY(left->isHidden());
        QVERIFY(!right->isHidden());
        QCOMPARE(scroll->value(), 0);
    }

    void presses_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("expectedCurrent");
        QTest::addColumn<int>("expectedChanged");
        QTest::addColumn<int>("expectedRight");

        // Tab 0 is current; every press goes to tab 2.
        QTest::newRow("left") << int(Qt::LeftButton) << int(Qt::LeftButton) << 2 << 1 << 0;
        QTest::newRow("right") << int(Qt::RightButton) << int(Qt::RightButton) << 0 << 0 << 1;
        QTest::newRow("right while left is held")
            << int(Qt::RightButton) << int(Qt::LeftButton | Qt::RightButton) << 2 << 1 << 0;
        QTest::newRow("left while right is held")
            << int(Qt::LeftButton) << int(Qt::LeftButton | Qt::RightButton) << 2 << 1 << 0;
        QTest::newRow("middle") << int(Qt::MiddleButton) << int(Qt::MiddleButton) << 0 << 0 << 0;
    }

    // A left press selects, a right press reports without selecting, both
    // buttons count as left.
    void presses()
    {
        QFETCH(int, button);
        QFETCH(int, buttons);
        QFETCH(int, expectedCurrent);
        QFETCH(int, expectedChanged);
        QFETCH(int, expectedRight);

        Rig rig(600);
        ZKTabBar *bar = rig.bar;
        for (int i = 0; i < 3; ++i)
            bar->addTab(QStringLiteral("Tab %1").arg(i));
        bar->setCurrentIndex(0);
        QVERIFY(rig.settle());
        QSignalSpy changed(bar, &ZKTabBar::currentChanged);
        QSignalSpy right(bar, &ZKTabBar::rightButtonClicked);

        sendPress(bar->tab(2), Qt::MouseButton(button), Qt::MouseButtons(buttons));
        QCOMPARE(bar->currentIndex(), expectedCurrent);
        QCOMPARE(changed.count(), expectedChanged);
        if (expectedChanged)
            QCOMPARE(changed.at(0).at(0).toInt(), 2);
        QCOMPARE(right.count(), expectedRight);
        if (expectedRight)
            QCOMPARE(right.at(0).at(0).toInt(), 2);
        QCOMPARE(bar->tab(2)->isSelected(), expectedCurrent == 2);
        QCOMPARE(bar->tab(0)->isSelected(), expectedCurrent == 0);
    }

    // Selecting the current tab again reports it again; the add button asks
    // for a new tab; an owner may rebuild its tabs from the selection signal,
    // deleting the tab that was clicked.
    void currentAgainAddButtonAndRebuild()
    {
        Rig rig(600);
        ZKTabBar *bar = rig.bar;
        bar->addTab(QStringLiteral("A"));
        bar->addTab(QStringLiteral("B"));
        bar->setCurrentIndex(1);
        QSignalSpy changed(bar, &ZKTabBar::currentChanged);
        bar->setCurrentIndex(1);
        QCOMPARE(changed.count(), 1);

        QSignalSpy add(bar, &ZKTabBar::addButtonClicked);
        QVERIFY(rig.settle());
        QTest::mouseClick(bar->addButton(), Qt::LeftButton);
        QCOMPARE(add.count(), 1);

        QPointer<ZKTabBarButton> clicked = bar->tab(0);
        connect(bar, &ZKTabBar::currentChanged, bar, [bar] {
            bar->clear();
            bar->addTab(QStringLiteral("A2"));
            bar->addTab(QStringLiteral("B2"));
        });
        sendPress(clicked, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(bar->count(), 2);
        QCOMPARE(bar->tabText(0), QStringLiteral("A2"));
        QTRY_VERIFY(clicked.isNull());
    }

    // The look of a tab: the selected one has a white top line and reaches
    // further down, the others a black top line; the corners below the
    // rounding are transparent; hovering darkens the fill; a long caption is
    // elided in the middle.
    void tabLook()
    {
        Rig rig(3 * Rig::tabWidth() + 60);
        ZKTabBar *bar = rig.bar;
        bar->setBackgroundColor(QColor(QStringLiteral("#595959")));
        QCOMPARE(bar->contentWidget()->styleSheet(), QStringLiteral("background-color:#595959"));
        const QString longCaption =
            QStringLiteral("Interaction sequences of the second recording session, afternoon part, camera two");
        bar->addTab(QStringLiteral("Greeting"));
        bar->addTab(longCaption);
        bar->addTab(QStringLiteral("Farewell"));
        bar->setCurrentIndex(0);
        QVERIFY(rig.settle());
        sendEnter(bar->tab(2));
        QVERIFY(bar->tab(2)->isHovered());
        ZKTest::keepGrab(bar->grab().toImage(), QStringLiteral("tabbar_tabs"));

        const QImage selected = bar->tab(0)->grab().toImage();
        const QImage plain = bar->tab(1)->grab().toImage();
        const QImage hovered = bar->tab(2)->grab().toImage();
        const int w = selected.width();
        const int h = selected.height();
        QCOMPARE(w, bar->tabWidth());
        QCOMPARE(h, bar->scrollArea()->viewport()->height());
        for (int x = 0; x < w; ++x) {
            QCOMPARE(QColor(selected.pixel(x, 0)), QColor(Qt::white));
            QCOMPARE(QColor(plain.pixel(x, 0)), QColor(Qt::black));
        }
        for (const QImage &image : {selected, plain, hovered}) {
            QVERIFY(isTransparent(image, 0, h - 1));
            QVERIFY(isTransparent(image, 1, h - 1));
            QVERIFY(isTransparent(image, 0, h - 2));
            QVERIFY(isTransparent(image, w - 1, h - 1));
            QVERIFY(isTransparent(image, w - 2, h - 1));
            // Inside, beside the caption: the fill.
            QCOMPARE(qAlpha(image.pixel(4, h / 2)), 255);
        }
        // The thick, darker outline of the selected tab ends at the row above
        // the last; the thin one of the others three rows higher.
        QCOMPARE(qAlpha(selected.pixel(w / 2, h - 2)), 255);
        QVERIFY(qGray(selected.pixel(w / 2, h - 2)) < qGray(QColor(Qt::darkGray).rgb()));
        QVERIFY(isTransparent(selected, w / 2, h - 1));
        QCOMPARE(qAlpha(plain.pixel(w / 2, h - 6)), 255);
        QVERIFY(isTransparent(plain, w / 2, h - 4));
        QCOMPARE(QColor(plain.pixel(4, h / 2)), QColor(Qt::lightGray));
        QCOMPARE(hovered.pixel(4, h / 2), QColor(Qt::lightGray).darker(110).rgb());
        // The strip shows the owner's colour past the tabs.
        const QImage strip = bar->grab().toImage();
        QCOMPARE(QColor(strip.pixel(bar->width() - 5, h / 2)), QColor(QStringLiteral("#595959")));

        // The long caption is drawn exactly as a caption that already is the
        // text elided in the middle.
        const QString elided = QFontMetrics(bar->tab(1)->font())
                                   .elidedText(longCaption, Qt::ElideMiddle, int(bar->tab(1)->textRect().width()));
        QVERIFY(elided.contains(QChar(0x2026)));
        QVERIFY(longCaption.startsWith(elided.left(elided.indexOf(QChar(0x2026)))));
        QVERIFY(longCaption.endsWith(elided.mid(elided.indexOf(QChar(0x2026)) + 1)));
        QCOMPARE(bar->tab(1)->textRect().width(), double(w - 2 - 10));
        ZKTabBarButton twin(&rig.window);
        twin.setGeometry(bar->tab(1)->geometry());
        twin.setText(elided);
        twin.show();
        QCOMPARE(twin.grab().toImage(), plain);
        twin.setText(longCaption.left(elided.indexOf(QChar(0x2026))) + QChar(0x2026));
        QVERIFY(twin.grab().toImage() != plain);
    }
};

QTEST_MAIN(TestZKTabBar)
#include "tst_zktabbar.moc"
