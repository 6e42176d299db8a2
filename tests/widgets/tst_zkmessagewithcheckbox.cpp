/*
 * Tests of the ZKMessageWithCheckbox dialog: its form's widgets and window flags, the setters for
 * title, text, checkbox text, pixmap and checkbox visibility, and how the OK button and key
 * presses close it. keys runs once for each row of keys_data. It sends the key to the dialog
 * itself and compares whether the dialog closed, and with which result, against the row's
 * expectation. Each child widget is looked up by its object name through child.
 */
#include <QtTest>

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "zkdialogchildren.h"
#include "zkgrab.h"
#include "zkmessagewithcheckbox.h"

using ZKTest::child;

class TestZKMessageWithCheckbox : public QObject
{
    Q_OBJECT

private slots:
    void form()
    {
        ZKMessageWithCheckbox box;
        QCOMPARE(box.objectName(), QStringLiteral("ZKMessageWithCheckbox"));
        QCOMPARE(box.size(), QSize(400, 200));
        QCOMPARE(box.maximumWidth(), 450);
        QCOMPARE(box.windowTitle(), QStringLiteral("Dialog"));
        const Qt::WindowFlags flags = box.windowFlags();
        QVERIFY(box.isWindow());
        // A title bar with only the close button (the framework adds the
        // title and system-menu hints that the close button needs).
        QVERIFY(flags.testFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint));
        // No minimize, maximize, help or stay-on-top buttons or hints may be set alongside the
        // close button.
        QVERIFY(!(flags & (Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint | Qt::WindowStaysOnTopHint)));

        auto *icon = child<QLabel>(&box, "la_icon");
        // The icon label is fixed at 64 by 64 pixels, which setters relies on when it checks the
        // pixmap's size.
        QCOMPARE(icon->minimumSize(), QSize(64, 64));
        QCOMPARE(icon->maximumSize(), QSize(64, 64));
        auto *text = child<QLabel>(&box, "la_text");
        QCOMPARE(text->text(), QStringLiteral("TextLabel"));
        QVERIFY(text->wordWrap());
        QVERIFY(text->openExternalLinks());
        QCOMPARE(text->textInteractionFlags(), Qt::LinksAccessibleByMouse | Qt::TextSelectableByKeyboard
                                                   | Qt::TextSelectableByMouse);
        auto *line = child<QFrame>(&box, "line");
        QCOMPARE(line->frameShape(), QFrame::HLine);
        QCOMPARE(line->frameShadow(), QFrame::Sunken);
        QCOMPARE(child<QCheckBox>(&box, "checkBox")->text(), QStringLiteral("Don't show again"));
        auto *ok = child<QPushButton>(&box, "pushButton");
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QVERIFY(ok->isDefault());
    }

    void setters()
    {
        ZKMessageWithCheckbox box;
        box.setWindowTitle(QStringLiteral("Update available"));
        // Rich text with markup and a link, matching the label's openExternalLinks and link
        // interaction flags checked in form.
        box.setText(QStringLiteral("A new version <b>1.2.0</b> is available. "
                                   "<a href=\"https://example.org/\">Download</a> it from our site."));
        box.setCheckboxText(QStringLiteral("Don't remind me"));
        QPixmap square(128, 128);
        square.fill(Qt::darkBlue);
        box.setPixmap(square);
        // A 128 by 128 pixmap comes back from the icon label at 64 by 64, so setPixmap scales it
        // to the icon's fixed size.
        QCOMPARE(child<QLabel>(&box, "la_icon")->pixmap().size(), QSize(64, 64));
        QCOMPARE(child<QCheckBox>(&box, "checkBox")->text(), QStringLiteral("Don't remind me"));
        QVERIFY(!box.isChecked());
        child<QCheckBox>(&box, "checkBox")->setChecked(true);
        // isChecked reads the checkbox itself: ticking the widget directly changes what the dialog
        // reports.
        QVERIFY(box.isChecked());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QImage shot = ZKTest::grabWidget(&box, QStringLiteral("zkmessagewithcheckbox"));
        // The icon is painted at the top left of its place.
        const QPoint iconCenter = child<QLabel>(&box, "la_icon")->geometry().center();
        // The grabbed image is in device pixels, so the widget coordinate is scaled by the device
        // pixel ratio before the pixel is read; the icon's centre must show the dark blue fill.
        QCOMPARE(shot.pixelColor(iconCenter * shot.devicePixelRatio()), QColor(Qt::darkBlue));

        box.setCheckboxVisible(false);
        // isHidden reports the widget's own hidden flag, so the setter is checked independently of
        // whether the dialog's window is still shown.
        QVERIFY(child<QCheckBox>(&box, "checkBox")->isHidden());
        box.setCheckboxVisible(true);
        QVERIFY(!child<QCheckBox>(&box, "checkBox")->isHidden());
    }

    void okAccepts()
    {
        ZKMessageWithCheckbox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::mouseClick(child<QPushButton>(&box, "pushButton"), Qt::LeftButton);
        // A click on OK must close the dialog and leave Accepted as its result.
        QVERIFY(!box.isVisible());
        QCOMPARE(box.result(), int(QDialog::Accepted));
    }

    // Keys sent to the dialog itself: only Escape closes it.
    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closes");

        QTest::newRow("escape") << int(Qt::Key_Escape) << true;
        QTest::newRow("return") << int(Qt::Key_Return) << false;
        QTest::newRow("enter") << int(Qt::Key_Enter) << false;
        QTest::newRow("space") << int(Qt::Key_Space) << false;
        QTest::newRow("letter") << int(Qt::Key_Y) << false;
        QTest::newRow("f4") << int(Qt::Key_F4) << false;
    }

    void keys()
    {
        QFETCH(int, key);
        QFETCH(bool, closes);

        ZKMessageWithCheckbox box;
        // A result of -1 cannot be Accepted or Rejected, so a key that does not close the dialog
        // must leave it untouched; Escape must change it to Rejected.
        box.setResult(-1);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // The key goes to the dialog, not to a button; Return and Enter are expected not to close
        // it even though OK is the default button.
        QTest::keyClick(&box, Qt::Key(key));
        QCOMPARE(!box.isVisible(), closes);
        QCOMPARE(box.result(), closes ? int(QDialog::Rejected) : -1);
    }
};

QTEST_MAIN(TestZKMessageWithCheckbox)
#include "tst_zkmessagewithcheckbox.moc"
