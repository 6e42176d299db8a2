#include <QtTest>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStyleOptionMenuItem>
#include <QStackedWidget>
#include <QToolButton>

#include "kemainwindow.h"
#include "zkactionbutton.h"
#include "zkactioncheckbox.h"
#include "zkactions.h"
#include "zkgrab.h"
#include "zklayoutsettle.h"
#include "zkdrawcontrol.h"
#include "zklanguage.h"
#include "zkmessagebox.h"
#include "zkmodalresponder.h"
#include "zkplayercanvas.h"
#include "zkplayercontrol.h"
#include "zktestutils.h"
#include "zktimeline.h"
#include "zktimelinecontrol.h"
#include "zktimelinewidget.h"
#include "zktranscriptioncontrol.h"
#include "zkutils.h"
#include "zkutterance.h"
#include "zklabel.h"
#include "zksegment.h"

#include <cmath>

// What the user sees of the main window's layout at 1280 x 800, 1600 x 1000
// and at the window's minimum size: the transcript bar's and the timeline
// bar's texts whole and their widgets apart (in English and in German), the
// header, the View menu's toggles, the way out of full screen, the overlay of
// a paused picture and the label rows of the timeline.
// The test runs on an offscreen screen of 1920 x 1200 (see main), so that
// windows of these sizes fit on it.

namespace {

const char *const barWidgetNames[] = {"chb_enableTranscribing", "chb_loopEnabled", "btn_loopBack", "btn_loopFwd",
                                      "la_advance", "la_duration", "sb_loopAdvance", "sb_loopDuration",
                                      "btn_start", "btn_end", "btn_import", "btn_export",
                                      "btn_copy", "chb_showOnVideo"};

// The timeline bar under the label rows, in double-press mode (the duration
// controls belong to single-press mode).
const char *const timelineBarWidgetNames[] = {"btn_addLabel", "cb_labelingMode", "la_lead", "sb_leadOpenTime",
                                              "la_close", "sb_leadCloseTime", "btn_load", "btn_save",
                                              "label", "mw_timescale"};

// The language the window applies when it is built, as the user chose it.
void chooseLanguage(const QString &language)
{
    QSettings file(dataDir() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    file.setValue(QStringLiteral("User Interface/Language"), language);
    file.sync();
}

QString actionText(const QWidget *widget)
{
    if (const auto *box = qobject_cast<const ZKActionCheckBox *>(widget))
        return box->action() ? box->action()->text() : QString();
    if (const auto *button = qobject_cast<const ZKActionButton *>(widget))
        return button->action() ? button->action()->text() : QString();
    return QString();
}

void openProject(KEMainWindow &window, const QString &media)
{
    ZKProject::Project *project = window.project();
    project->setId(ZKProject::createId());
    project->setTitle(QStringLiteral("Playground interview"), false);
    project->resetWithEmptyTimeline();
    project->setVideoPath(media, false);
    emit project->changed();
    QTRY_VERIFY_WITH_TIMEOUT(project->state()->mediaDuration() > 0.0, 30000);
}

// The window at 1280 x 800, not maximised, shown and active, with a project
// and its media open.
void showWithProject(KEMainWindow &window, const QString &media)
{
    window.setGeometry(200, 100, 1280, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    openProject(window, media);
}

QRect geometryIn(const QWidget *widget, const QWidget *ancestor)
{
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

QString describe(const QWidget *widget, const QWidget *ancestor)
{
    const QRect box = geometryIn(widget, ancestor);
    return QStringLiteral("%1 at %2,%3 %4x%5 (hint %6)")
        .arg(widget->objectName())
        .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())
        .arg(widget->sizeHint().width());
}

// Relative luminance of a colour, as the web's contrast rules define it.
double luminance(const QColor &colour)
{
    const auto channel = [](int value) {
        const double share = value / 255.0;
        return share <= 0.03928 ? share / 12.92 : std::pow((share + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

// The contrast of a caption's text with its background in a picture of its
// window: the background is the commonest colour of the caption's box, the
// text the colour in it that stands out most from that.
double captionContrast(const QImage &picture, const QRect &box)
{
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ++counts[picture.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    const double backgroundLuminance = luminance(QColor(background));
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double text = luminance(QColor(it.key()));
        const double lighter = qMax(text, backgroundLuminance);
        const double darker = qMin(text, backgroundLuminance);
        best = qMax(best, (lighter + 0.05) / (darker + 0.05));
    }
    return best;
}

// Every caption a dialog shows (its enabled labels with a text) whose text
// contrasts less with its background than readable text must, each with the
// contrast it has; the picture is kept under the name. *checked receives the
// number of captions looked at.
QStringList faintCaptions(QWidget *dialog, const QString &name, int *checked)
{
    const QImage picture = ZKTest::grabWidget(dialog, name).convertToFormat(QImage::Format_RGB32);
    QStringList faint;
    *checked = 0;
    const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (!label->isVisible() || !label->isEnabled() || label->text().isEmpty())
            continue;
        ++*checked;
        const QRect box = QRect(label->mapTo(dialog, QPoint(0, 0)), label->size()) & picture.rect();
        const double contrast = captionContrast(picture, box);
        if (contrast < 4.5)
            faint << QStringLiteral("%1 \"%2\": %3").arg(name, label->text()).arg(contrast, 0, 'f', 2);
    }
    return faint;
}

// What is wrong with the transcript bar as it is laid out now, empty when
// nothing is: a widget hidden or leaving the panel, a text cut, two widgets
// overlapping, or a widget not above the table.
QString transcriptBarFault(const ZKTranscriptionControl *panel)
{
    QList<QWidget *> widgets;
    for (const char *name : barWidgetNames) {
        auto *widget = panel->findChild<QWidget *>(QString::fromLatin1(name));
        if (!widget || !widget->isVisible())
            return QString::fromLatin1(name) + QStringLiteral(" is not shown");
        widgets << widget;
        if (!panel->rect().contains(geometryIn(widget, panel)))
            return describe(widget, panel) + QStringLiteral(" leaves the panel");
        const QString source = actionText(widget);
        if (!source.isEmpty()) {
            const QString shown = static_cast<QAbstractButton *>(widget)->text();
            if (shown != source)
                return QStringLiteral("%1 shows \"%2\" for \"%3\"").arg(widget->objectName(), shown, source);
        } else if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            // An elided label ends in an ellipsis.
            if (label->text().isEmpty() || label->text().contains(QChar(0x2026)))
                return QStringLiteral("%1 shows \"%2\"").arg(widget->objectName(), label->text());
        } else if (!qobject_cast<QToolButton *>(widget) && widget->sizeHint().width() > widget->width()) {
            return describe(widget, panel) + QStringLiteral(" is too narrow");
        }
    }
    for (int i = 0; i < widgets.size(); ++i)
        for (int j = i + 1; j < widgets.size(); ++j)
            if (geometryIn(widgets[i], panel).intersects(geometryIn(widgets[j], panel)))
                return describe(widgets[i], panel) + QStringLiteral(" overlaps ") + describe(widgets[j], panel);
    // The table follows under the bar.
    const QWidget *table = panel->findChild<QWidget *>(QStringLiteral("tableView"));
    for (const QWidget *widget : std::as_const(widgets))
        if (geometryIn(widget, panel).bottom() >= geometryIn(table, panel).top())
            return describe(widget, panel) + QStringLiteral(" is not above ") + describe(table, panel);
    return QString();
}

// What is wrong with the timeline bar as it is laid out now, empty when
// nothing is: a widget hidden, leaving the panel, with its text cut or
// narrower than it asks to be, two widgets overlapping, or a widget not under
// the label rows.
QString timelineBarFault(const ZKTimelineControl *panel)
{
    QList<QWidget *> widgets;
    QStringList seen;
    for (const char *name : timelineBarWidgetNames) {
        auto *widget = panel->findChild<QWidget *>(QString::fromLatin1(name));
        if (!widget || !widget->isVisible())
            return QString::fromLatin1(name) + QStringLiteral(" is not shown");
        widgets << widget;
        seen << describe(widget, panel);
    }
    const QWidget *rows = panel->timelineWidget();
    const QString where = QStringLiteral("panel %1x%2, rows %3: ").arg(panel->width()).arg(panel->height())
                              .arg(describe(rows, panel))
        + seen.join(QStringLiteral("; "));
    for (const QWidget *widget : std::as_const(widgets)) {
        if (!panel->rect().contains(geometryIn(widget, panel)))
            return widget->objectName() + QStringLiteral(" leaves the panel; ") + where;
        const QString source = actionText(widget);
        if (!source.isEmpty()) {
            const auto *button = static_cast<const QPushButton *>(widget);
            if (button->text() != source)
                return button->text() + QStringLiteral(" is cut; ") + where;
            // As wide as a plain button with this icon and this text asks to be.
            QPushButton plain;
            plain.setFont(button->font());
            plain.setIcon(button->icon());
            plain.setIconSize(button->iconSize());
            plain.setText(source);
            if (plain.sizeHint().width() > button->width())
                return QStringLiteral("%1 needs %2; ").arg(source).arg(plain.sizeHint().width()) + where;
        } else if (widget->sizeHint().width() > widget->width()) {
            return widget->objectName() + QStringLiteral(" is too narrow; ") + where;
        }
    }
    for (int i = 0; i < widgets.size(); ++i)
        for (int j = i + 1; j < widgets.size(); ++j)
            if (geometryIn(widgets[i], panel).intersects(geometryIn(widgets[j], panel)))
                return widgets[i]->objectName() + QStringLiteral(" overlaps ") + widgets[j]->objectName()
                       + QStringLiteral("; ") + where;
    // The bar lies under the label rows.
    for (const QWidget *widget : std::as_const(widgets))
        if (geometryIn(widget, panel).top() <= geometryIn(rows, panel).bottom())
            return widget->objectName() + QStringLiteral(" is not under the label rows; ") + where;
    return QString();
}

} // namespace

class TestKEMainWindowLayout : public QObject
{
    Q_OBJECT

private:
    QString m_media;

    // Shows the window with the test video open, at size; an invalid size
    // becomes the window's minimum size, which must fit 1280 x 800.
    void showWithVideo(KEMainWindow &window, QSize &size)
    {
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        openProject(window, m_media);
        if (!size.isValid()) {
            size = window.minimumSize();
            QVERIFY2(size.width() <= 1280 && size.height() <= 800,
                     qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
        }
        window.resize(size);
        QTRY_COMPARE(window.size(), size);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QGuiApplication::primaryScreen()->geometry().width() >= 1920);
        QVERIFY(setTranslationsDir(ZKTest::binaryDir() + QStringLiteral("/qms")));
        m_media = ZKTest::scratchDir() + QStringLiteral("/layout.mkv");
        QString output;
        QVERIFY2(ZKTest::runFfmpeg({QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"),
                                    QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                    QStringLiteral("testsrc=size=320x240:rate=25:duration=20"),
                                    QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                    QStringLiteral("sine=frequency=440:duration=20"), QStringLiteral("-c:v"),
                                    QStringLiteral("mpeg4"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
                                    QStringLiteral("-shortest"), m_media},
                                   &output),
                 qPrintable(output));
    }

    void transcriptBar_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("1600x1000") << QSize(1600, 1000);
        QTest::newRow("minimum") << QSize();
    }

    // Every text of the bar is whole, no two of its widgets overlap or leave
    // the panel, and the table follows under the bar; checked after every round
    // of the event loop until the window's layout settles, as the window may
    // be painted after any of them.
    void transcriptBar()
    {
        QFETCH(QSize, size);
        KEMainWindow window;
        showWithVideo(window, size);
        if (QTest::currentTestFailed())
            return;
        auto *panel = window.findChild<ZKTranscriptionControl *>(QStringLiteral("mw_transcript"));
        QTRY_VERIFY(panel->width() > 0);
        const QString fault = ZKTest::settleLayout(&window, [panel] { return transcriptBarFault(panel); });
        ZKTest::grabWidget(&window, QStringLiteral("mainwindow-layout-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void timelineBar_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("size");
        for (const char *language : {"English", "Deutsch"}) {
            QTest::addRow("%s 1280x800", language) << QString::fromLatin1(language) << QSize(1280, 800);
            QTest::addRow("%s 1600x1000", language) << QString::fromLatin1(language) << QSize(1600, 1000);
            QTest::addRow("%s minimum", language) << QString::fromLatin1(language) << QSize();
        }
    }

    // The bar under the label rows: every text whole (an action's button shows
    // its action's whole title, every other widget gets at least the width it
    // asks for), no two widgets overlap and none leaves the panel; checked
    // after every round of the event loop until the window's layout settles,
    // as the window may be painted after any of them.
    void timelineBar()
    {
        QFETCH(QString, language);
        QFETCH(QSize, size);
        chooseLanguage(language);
        const auto restore = qScopeGuard([] {
            chooseLanguage(QStringLiteral("English"));
            setLanguage(QStringLiteral("English"));
        });
        KEMainWindow window;
        QCOMPARE(currentLanguage(), language);
        showWithVideo(window, size);
        if (QTest::currentTestFailed())
            return;
        auto *panel = window.findChild<ZKTimelineControl *>(QStringLiteral("mw_timeline"));
        QTRY_VERIFY(panel->width() > 0);
        const QString fault = ZKTest::settleLayout(&window, [panel] { return timelineBarFault(panel); });
        ZKTest::grabWidget(&window, QStringLiteral("mainwindow-timelinebar-%1")
                                        .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        if (language == QStringLiteral("Deutsch"))
            QCOMPARE(ZKActions::action(ZKActions::ImportLabelsTimeline)->text(), QStringLiteral("Zeitleiste importieren"));
    }

    void timelineBarWhilePanesAboveLayOut_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("toMinimum");
        for (const char *language : {"English", "Deutsch"}) {
            QTest::addRow("%s 1280x800 to minimum", language) << QString::fromLatin1(language) << true;
            QTest::addRow("%s minimum to 1600 wide", language) << QString::fromLatin1(language) << false;
        }
    }

    // The window is resized while the panes above the timeline wait for their
    // new layout, as when the player's first picture arrives just then: the
    // bar changes between one row and two (the file buttons under the coding
    // controls), and after every round of the event loop it lies whole under
    // the label rows; the window keeps the size it was given.
    void timelineBarWhilePanesAboveLayOut()
    {
        QFETCH(QString, language);
        QFETCH(bool, toMinimum);
        chooseLanguage(language);
        const auto restore = qScopeGuard([] {
            chooseLanguage(QStringLiteral("English"));
            setLanguage(QStringLiteral("English"));
        });
        KEMainWindow window;
        QSize start = toMinimum ? QSize(1280, 800) : QSize();
        showWithVideo(window, start);
        if (QTest::currentTestFailed())
            return;
        auto *panel = window.findChild<ZKTimelineControl *>(QStringLiteral("mw_timeline"));
        const auto barFault = [panel] { return timelineBarFault(panel); };
        QString fault = ZKTest::settleLayout(&window, barFault);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        const int firstRowY = panel->findChild<QWidget *>(QStringLiteral("btn_addLabel"))->y();
        const auto *load = panel->findChild<QWidget *>(QStringLiteral("btn_load"));
        // Two rows at the minimum width, one at 1280 wide.
        QCOMPARE(load->y() > firstRowY, !toMinimum);

        const QSize target = toMinimum ? window.minimumSize() : QSize(1600, window.minimumHeight());
        auto *panesAbove = window.findChild<QSplitter *>(QStringLiteral("splitter"));
        QVERIFY(panesAbove);
        panesAbove->updateGeometry();
        window.resize(target);
        fault = ZKTest::settleLayout(&window, barFault);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(window.size(), target);
        QCOMPARE(load->y() > panel->findChild<QWidget *>(QStringLiteral("btn_addLabel"))->y(), toMinimum);
    }

    // The first label row sits right under the label ruler, whatever sizes the
    // window went through; rows that do not fit are reached by a visible
    // scroll bar.
    void labelRowsAfterResizing()
    {
        KEMainWindow window;
        window.resize(1600, 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        openProject(window, m_media);
        ZKTimelineWidget *timeline =
            window.findChild<ZKTimelineControl *>(QStringLiteral("mw_timeline"))->timelineWidget();
        ZKProject::Timeline *own = window.project()->timelines()->currentUserTimeline();
        QVERIFY(own && !own->labels().isEmpty());
        QTRY_VERIFY(!timeline->rowsRect().isEmpty());
        auto *vertical = timeline->findChild<QScrollBar *>(QStringLiteral("verticalScrollBar"));
        QVERIFY(vertical);
        // What is wrong with the rows as they are laid out now, empty when nothing is.
        const auto rowsFault = [&] {
            const QRect area = timeline->labelsRect();
            const QRect rows = timeline->rowsRect();
            const int hidden = rows.height() + 1 - area.height();
            const QString where = QStringLiteral("rows %1,%2 %3x%4 in %5,%6 %7x%8, offset %9, bar %10")
                                      .arg(rows.x()).arg(rows.y()).arg(rows.width()).arg(rows.height())
                                      .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())
                                      .arg(timeline->verticalOffset())
                                      .arg(vertical->isVisible() ? vertical->value() : -1);
            // Unscrolled: the first row starts at the top of the row area.
            if (rows.top() != area.top() - timeline->verticalOffset())
                return where;
            if (hidden > 0) {
                if (!vertical->isVisible() || vertical->value() != timeline->verticalOffset())
                    return where;
            } else if (timeline->verticalOffset() != 0 || rows.top() != area.top()) {
                return where;
            }
            return QString();
        };
        // Checked after every round of the event loop until the window's
        // layout settles, as the window may be painted after any of them.
        const auto check = [&](const char *when) {
            const QString fault = ZKTest::settleLayout(&window, rowsFault);
            QVERIFY2(fault.isEmpty(), qPrintable(QLatin1String(when) + QStringLiteral(", ") + fault));
        };
        check("1600x1000");
        QVERIFY(!QTest::currentTestFailed());

        window.resize(window.minimumSize());
        QTRY_COMPARE(window.size(), window.minimumSize());
        check("minimum");
        QVERIFY(!QTest::currentTestFailed());
        ZKTest::grabWidget(&window, QStringLiteral("mainwindow-labels-minimum"));
        QCOMPARE(timeline->verticalOffset(), 0);

        window.resize(1600, 1000);
        QTRY_COMPARE(window.size(), QSize(1600, 1000));
        check("1600x1000 again");
        QVERIFY(!QTest::currentTestFailed());
        ZKTest::grabWidget(&window, QStringLiteral("mainwindow-labels-large-again"));
        QCOMPARE(timeline->verticalOffset(), 0);
    }

    // The project title keeps the bar's blue around its white text under the
    // mouse (the button's padding holds no text).
    void headerTitleUnderTheMouse()
    {
        KEMainWindow window;
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        openProject(window, m_media);
        // The title's button takes the width of the project's title once the
        // window's layout has settled.
        const QString unsettled = ZKTest::settleLayout(&window);
        QVERIFY2(unsettled.isEmpty(), qPrintable(unsettled));
        auto *title = window.findChild<QToolButton *>(QStringLiteral("btn_project"));
        QVERIFY(title && title->isVisible());
        title->setAttribute(Qt::WA_UnderMouse, true);
        title->update();
        // The button over the bar's own blue, as on screen.
        QWidget *header = title->parentWidget();
        const QImage bar = ZKTest::grabWidget(header, QStringLiteral("mainwindow-header-title-hover"));
        const QImage picture = bar.copy(QRect(title->mapTo(header, QPoint(0, 0)), title->size()));
        title->setAttribute(Qt::WA_UnderMouse, false);
        for (const QPoint &point : {QPoint(2, picture.height() / 2), QPoint(picture.width() - 3, picture.height() / 2)}) {
            const QColor colour = picture.pixelColor(point);
            // Blue, lightened at most: never near white.
            QVERIFY2(colour.blue() > colour.red() + 40 && colour.lightness() < 200, qPrintable(colour.name()));
        }
    }

    // A checked toggle of the View menu is drawn with the check mark, which the
    // style draws only for an entry without an icon.
    void viewMenuTogglesShowCheckMarks()
    {
        KEMainWindow window;
        window.show();
        QMenu *view = nullptr;
        for (QAction *entry : window.menuBar()->actions())
            if (entry->menu() && entry->menu()->title() == QStringLiteral("View"))
                view = entry->menu();
        QVERIFY(view);
        // QMenu::initStyleOption is protected: reached through a pointer to
        // the member, named in a class that may name it (no cast of the menu).
        struct MenuProbe : QMenu
        {
            static void optionOf(const QMenu *menu, QStyleOptionMenuItem *option, const QAction *entry)
            {
                constexpr auto initStyleOptionOf = &MenuProbe::initStyleOption;
                (menu->*initStyleOptionOf)(option, entry);
            }
        };
        int toggles = 0;
        for (QAction *entry : view->actions()) {
            if (!entry->isCheckable() || ZKActions::iconPath(static_cast<ZKActions::Action *>(entry)->id)
                                             != QStringLiteral(":/empty_icon.png"))
                continue;
            ++toggles;
            entry->setChecked(true);
            QStyleOptionMenuItem option;
            MenuProbe::optionOf(view, &option, entry);
            QVERIFY2(option.checked && option.checkType == QStyleOptionMenuItem::NonExclusive, qPrintable(entry->text()));
            QVERIFY2(option.icon.isNull(), qPrintable(entry->text()));
        }
        QCOMPARE(toggles, 5); // Labels, Waveforms, Transcript, Movie Builder, Drawings Label
        view->popup(window.mapToGlobal(QPoint(100, 30)));
        QTRY_VERIFY(view->isVisible());
        ZKTest::grabWidget(view, QStringLiteral("mainwindow-view-menu"));
        view->hide();
    }

    // Message boxes, the CSV import dialog and the workshop exporter open
    // centred on the window they belong to.
    void dialogsOpenCentred()
    {
        KEMainWindow window;
        showWithProject(window, m_media);
        if (QTest::currentTestFailed())
            return;
        // Offscreen windows have no frame; the framework then places a dialog
        // as if its frame were 10 px wide and had a 40 px title bar, which a
        // real window manager's frame takes up. Where it lands offscreen:
        const QPoint centre = window.frameGeometry().center() - QPoint(10, 40);
        // Centred: a message box settles its size only while it shows, so its
        // centre may lie a little off the window's.
        const auto near = [&window](const QPoint &a, const QPoint &b) {
            return qAbs(a.x() - b.x()) <= window.width() / 20 && qAbs(a.y() - b.y()) <= window.height() / 15;
        };

        QList<QPoint> centres;
        QStringList shown;
        {
            ZKModalResponder script;
            script.onShown = [&](QWidget *modal) {
                centres << modal->frameGeometry().center();
                shown << QString::fromLatin1(modal->metaObject()->className());
            };
            showMessage(QStringLiteral("Saved"));
        }
        // The CSV import: its file dialog, then the import dialog.
        const QString csv = ZKTest::scratchDir() + QStringLiteral("/import.csv");
        {
            QFile file(csv);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("start,end,speaker,text\n00:00:01.000,00:00:02.000,Ann,Hello\n");
        }
        QAction *transcribing = ZKActions::action(ZKActions::EnableTranscribing);
        transcribing->setChecked(true);
        {
            ZKModalResponder script;
            script.filePath = csv;
            script.onShown = [&](QWidget *modal) {
                centres << modal->frameGeometry().center();
                shown << QString::fromLatin1(modal->metaObject()->className());
            };
            window.findChild<ZKTranscriptionControl *>(QStringLiteral("mw_transcript"))->importTranscript();
        }
        QVERIFY2(shown.contains(QStringLiteral("ZKTranscriptConverterDlg")), qPrintable(shown.join(',')));
        for (int i = 0; i < centres.size(); ++i) {
            if (shown[i] == QStringLiteral("QFileDialog")) // the framework's own, with a size of its own
                continue;
            QVERIFY2(near(centres[i], centre), qPrintable(QStringLiteral("%1 at %2,%3, window at %4,%5")
                                                            .arg(shown[i]).arg(centres[i].x()).arg(centres[i].y())
                                                            .arg(centre.x()).arg(centre.y())));
        }

        // The exporter, and a box over it.
        window.exportBin()->clear();
        {
            ZKModalResponder script; // cancels the exporter's save dialog
            window.onBinExportRequested();
        }
        QWidget *exporter = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->inherits("ZKExportBinExporter") && top->isVisible())
                exporter = top;
        QVERIFY(exporter);
        QVERIFY2(near(exporter->frameGeometry().center(), centre),
                 qPrintable(QStringLiteral("%1,%2").arg(exporter->frameGeometry().center().x()).arg(exporter->frameGeometry().center().y())));
        QVERIFY(exporter->frameGeometry() != window.frameGeometry());
        exporter->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(exporter));
        QPoint boxCentre;
        {
            ZKModalResponder script;
            script.onShown = [&](QWidget *modal) { boxCentre = modal->frameGeometry().center(); };
            showMessage(QStringLiteral("Video exported"));
        }
        QVERIFY(near(boxCentre, exporter->frameGeometry().center()));
        exporter->close();
    }

    // The windows the transcript bar opens, as the user opens them from a
    // window that is not maximised: their captions are drawn in the
    // palette's text colours, readable on their own background (the bar's
    // light captions are for its dark one).
    void transcriptDialogsHaveReadableCaptions()
    {
        KEMainWindow window;
        showWithProject(window, m_media);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!window.isMaximized());
        const QString csv = ZKTest::scratchDir() + QStringLiteral("/captions.csv");
        {
            QFile file(csv);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Anna,00:00:01.000,00:00:02.500,Hello there\nBob,00:00:03.000,00:00:04.000,How are you\n");
        }

        QStringList faint;
        QStringList shown;
        QList<int> captions;
        const auto check = [&](QWidget *modal) {
            const QString kind = QString::fromLatin1(modal->metaObject()->className());
            shown << kind;
            int checked = 0;
            faint << faintCaptions(modal, QStringLiteral("transcript-%1-%2").arg(shown.size()).arg(kind), &checked);
            captions << checked;
        };
        // Import Transcript: the file dialog, then the import dialog
        // (cancelled).
        auto *importButton = window.findChild<QPushButton *>(QStringLiteral("btn_import"));
        QVERIFY(importButton && importButton->isVisible() && importButton->isEnabled());
        {
            ZKModalResponder script;
            script.filePath = csv;
            script.onShown = check;
            QTest::mouseClick(importButton, Qt::LeftButton);
        }
        // Export Transcript (CSV): its file dialog (cancelled).
        {
            ZKModalResponder script;
            script.onShown = check;
            ZKActions::action(ZKActions::ExportTranscriptCSV)->trigger();
        }
        QCOMPARE(shown, (QStringList{QStringLiteral("QFileDialog"), QStringLiteral("ZKTranscriptConverterDlg"),
                                     QStringLiteral("QFileDialog")}));
        // Look in, file name and type; the import dialog's two titles of
        // its tables, the mapping's two headers and four enabled rows.
        QCOMPARE(captions, (QList<int>{3, 8, 3}));
        QCOMPARE(faint.join(QLatin1Char('\n')), QString());
    }

    // Every dialog opens centred on the window that opened it, also when the
    // window is not maximised and lies away from the screen's centre: at its
    // minimum size at (200, 100).
    void everyDialogOpensCentredOnTheWindow()
    {
        KEMainWindow window;
        window.resize(1280, 800);
        window.move(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        openProject(window, m_media);
        const QSize smallest = window.minimumSize();
        window.resize(smallest);
        window.move(200, 100);
        QTRY_COMPARE(window.frameGeometry().topLeft(), QPoint(200, 100));
        QTRY_COMPARE(window.size(), smallest);
        QVERIFY(!window.isMaximized());
        // Offscreen windows have no frame; the framework then places a dialog
        // as if its frame were 10 px wide and had a 40 px title bar, which a
        // real window manager's frame takes up. Where it lands offscreen:
        const QPoint centre = window.frameGeometry().center() - QPoint(10, 40);
        const QPoint screenCentre = window.screen()->availableGeometry().center() - QPoint(10, 40);
        QVERIFY2((centre - screenCentre).manhattanLength() > 100, "the window must lie away from the screen's centre");

        ZKProject::Timeline *own = window.project()->timelines()->currentUserTimeline();
        QVERIFY(own && !own->labels().isEmpty());
        ZKProject::Label *label = own->labels().first();
        ZKProject::Segment *segment = label->addSegment();
        segment->setStart(1.0);
        segment->setEnd(2.0);
        auto *timeline = window.findChild<ZKTimelineControl *>(QStringLiteral("mw_timeline"));
        QVERIFY(timeline);

        struct Opener
        {
            QString name;
            std::function<void()> open;
        };
        const QList<Opener> openers = {
            {QStringLiteral("Settings"), [&] { window.showSettings(); }},
            {QStringLiteral("About"), [&] { window.showAbout(); }},
            {QStringLiteral("Edit Segment"), [&] { timeline->onLabelDoubleClicked(label->id(), segment, QPoint()); }},
            {QStringLiteral("Label"), [&] { timeline->onLabelNameDoubleClicked(label->id(), QPoint(), 3); }},
            {QStringLiteral("Project details"), [&] { window.onShowProjectDetails(); }},
            {QStringLiteral("Raw data export"), [&] { window.onExportStatsTriggered(); }},
            {QStringLiteral("Open project"), [&] { window.onOpenProject(); }},
            {QStringLiteral("Message"), [&] { showMessage(QStringLiteral("Saved")); }},
            {QStringLiteral("New project"), [&] { window.onNewProject(); }},
        };
        QStringList misplaced;
        for (const Opener &opener : openers) {
            // The window in front opens them, as a user's click leaves it.
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            QStringList shown;
            QList<QRect> frames;
            {
                ZKModalResponder script;
                // The unsaved-changes question lets the new project go on to its dialog.
                script.messageButton = QMessageBox::Discard;
                script.onShown = [&](QWidget *modal) {
                    shown << QString::fromLatin1(modal->metaObject()->className());
                    frames << modal->frameGeometry();
                };
                opener.open();
            }
            if (shown.isEmpty()) {
                misplaced << opener.name + QStringLiteral(": nothing opened");
                continue;
            }
            for (int i = 0; i < shown.size(); ++i) {
                const QPoint dialogCentre = frames.at(i).center();
                if (qAbs(dialogCentre.x() - centre.x()) > 3 || qAbs(dialogCentre.y() - centre.y()) > 3)
                    misplaced << QStringLiteral("%1 (%2) centred at %3,%4")
                                     .arg(opener.name, shown.at(i))
                                     .arg(dialogCentre.x())
                                     .arg(dialogCentre.y());
            }
        }
        QVERIFY2(misplaced.isEmpty(), qPrintable(QStringLiteral("window centred at %1,%2; ").arg(centre.x()).arg(centre.y())
                                                 + misplaced.join(QStringLiteral("; "))));
    }

    // From the header's full-screen button, Escape and F11 lead back.
    void fullScreenKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("F11") << int(Qt::Key_F11);
    }

    void fullScreenKeys()
    {
        QFETCH(int, key);
        KEMainWindow window;
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        openProject(window, m_media);
        auto *button = window.findChild<QToolButton *>(QStringLiteral("btn_fullscreen"));
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(window.isFullScreen());
        QVERIFY(!window.menuBar()->isVisible());
        ZKTest::grabWidget(&window, QStringLiteral("mainwindow-fullscreen"));
        QWidget *timeline = window.findChild<ZKTimelineControl *>(QStringLiteral("mw_timeline"))->timelineWidget();
        timeline->setFocus();
        QTest::keyClick(timeline, Qt::Key(key));
        QTRY_VERIFY(!window.isFullScreen());
        QVERIFY(window.menuBar()->isVisible());
        QVERIFY(!ZKActions::action(ZKActions::Fullscreen)->isChecked());
        // Outside full screen the keys change nothing.
        QTest::keyClick(timeline, Qt::Key(key));
        QVERIFY(!window.isFullScreen());
        QVERIFY(!ZKActions::action(ZKActions::Fullscreen)->isChecked());
    }

    // Switching the overlay off while paused repaints the picture at once.
    void overlaySwitchRepaintsPausedPicture()
    {
        KEMainWindow window;
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        openProject(window, m_media);
        ZKPlayerCanvas *canvas = window.findChild<ZKPlayerControl *>(QStringLiteral("mw_playerControl"))->canvas();
        QTRY_VERIFY_WITH_TIMEOUT(!canvas->isShowingPlaceholder() && window.player()->position() > 0.5, 30000);
        window.player()->setPaused(true);
        QTRY_VERIFY(window.player()->isPaused());
        struct PaintCounter : QObject
        {
            int paints = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    ++paints;
                return false;
            }
        } counter;
        canvas->installEventFilter(&counter);
        // The paused picture settles: no more repaints of their own.
        int before = -1;
        for (int round = 0; round < 20 && before != counter.paints; ++round) {
            before = counter.paints;
            QTest::qWait(300);
        }
        QCOMPARE(counter.paints, before);
        auto *showOnVideo = window.findChild<QCheckBox *>(QStringLiteral("chb_showOnVideo"));
        QVERIFY(showOnVideo->isChecked() && showOnVideo->isEnabled());
        QTest::mouseClick(showOnVideo, Qt::LeftButton, Qt::NoModifier, QPoint(8, showOnVideo->height() / 2));
        QVERIFY(!window.project()->state()->showTranscriptOnVideo());
        QTRY_VERIFY(counter.paints > before);
        canvas->removeEventFilter(&counter);
    }
};

int main(int argc, char *argv[])
{
    // A screen larger than every window of the test, so that no window is
    // moved or cut to fit the screen.
    const QString config = QDir::tempPath() + QStringLiteral("/kelvane-layout-screen.json");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"synchronousWindowSystemEvents": true, "windowFrameMargins": false,
                   "screens": [{"name": "screen", "x": 0, "y": 0, "width": 1920, "height": 1200,
                                "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(config));
    QApplication app(argc, argv);
    QTEST_DISABLE_KEYPAD_NAVIGATION
    TestKEMainWindowLayout test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kemainwindowlayout.moc"
