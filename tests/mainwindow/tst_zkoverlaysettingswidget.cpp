/*
 * Tests the overlay settings page on its own and inside the settings dialog. Loading shows the
 * root's overlay font and colour on the two buttons, and an edit on either button emits changed.
 * Applying writes the edited value back and leaves the other one as it was.
 */
#include <QtTest>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>

#include "pwcolorbutton.h"
#include "pwfontbutton.h"
#include "zkdialogchildren.h"
#include "zkgrab.h"
#include "zkoverlaysettingswidget.h"
#include "zksettings.h"
#include "zksettingsdialog.h"

using ZKTest::child;

class TestZKOverlaySettingsWidget : public QObject
{
    Q_OBJECT

private slots:
    void form()
    {
        ZKOverlaySettingsWidget page;
        QCOMPARE(page.objectName(), QStringLiteral("ZKOverlaySettingsWidget"));
        QCOMPARE(page.size(), QSize(400, 300));
        QCOMPARE(child<QLabel>(&page, "label")->text(), QStringLiteral("Font:"));
        QCOMPARE(child<QLabel>(&page, "label_2")->text(), QStringLiteral("Color:"));
        QCOMPARE(child<PWFontButton>(&page, "btn_font")->minimumWidth(), 200);
        QCOMPARE(child<PWColorButton>(&page, "btn_color")->maximumWidth(), 50);
        QCOMPARE(page.title(), QStringLiteral("Overlay Settings"));
    }

    void loadShowsTheLiveFontAndColour()
    {
        ZKSettings root;
        ZKOverlaySettingsWidget page;
        page.rootSettings = &root;
        QCOMPARE(page.settings(), &root.overlaySettings);
        page.loadFromSettings();
        auto *font = child<PWFontButton>(&page, "btn_font");
        // The button text is built from the family and point size of the root's default overlay
        // font.
        QCOMPARE(font->text(), QStringLiteral("Arial 20pt"));
        QCOMPARE(font->font(), root.overlaySettings.font);
        QCOMPARE(child<PWColorButton>(&page, "btn_color")->color(), QColor(Qt::white));
        QVERIFY(!page.hasChanges());
    }

    void onlyTheColourChangesThroughTheDialog()
    {
        ZKSettings root;
        const QFont font = root.overlaySettings.font;
        ZKSettingsDialog dialog;
        dialog.rootSettings = &root;
        dialog.show();
        // Row 2 of the dialog's page list opens the overlay page.
        child<QListWidget>(&dialog, "lw_names")->setCurrentRow(2);
        ZKSettingsWidgetBase *page = dialog.currentPage();
        QVERIFY(qobject_cast<ZKOverlaySettingsWidget *>(page));
        auto *apply = child<QPushButton>(&dialog, "btn_apply");
        // Apply starts off because nothing differs from the loaded values.
        QVERIFY(!apply->isEnabled());
        QSignalSpy pageChanged(page, &ZKSettingsWidgetBase::changed);
        child<PWColorButton>(page, "btn_color")->setColor(QColor(10, 200, 30));
        QCOMPARE(pageChanged.count(), 1);
        QVERIFY(apply->isEnabled());
        // The same edit also enables the dialog's Reset.
        QVERIFY(child<QPushButton>(&dialog, "btn_reset")->isEnabled());
        ZKTest::grabWidget(&dialog, QStringLiteral("zksettingsdialog_overlay_edited"));
        apply->click();
        QCOMPARE(root.overlaySettings.color, QColor(10, 200, 30));
        QCOMPARE(root.overlaySettings.font, font);
        // Once applied, the page equals the root again, so Apply turns off.
        QVERIFY(!apply->isEnabled());
    }

    void fontEditIsAChange()
    {
        ZKSettings root;
        ZKOverlaySettingsWidget page;
        page.rootSettings = &root;
        page.loadFromSettings();
        QSignalSpy changed(&page, &ZKSettingsWidgetBase::changed);
        // Only the point size differs from the default Arial font, and that alone counts as a
        // change.
        child<PWFontButton>(&page, "btn_font")->setFont(QFont(QStringLiteral("Arial"), 24));
        QCOMPARE(changed.count(), 1);
        QVERIFY(page.hasChanges());
        page.applyToSettings();
        QCOMPARE(root.overlaySettings.font.pointSize(), 24);
        QCOMPARE(root.overlaySettings.color, QColor(Qt::white));
    }
};

QTEST_MAIN(TestZKOverlaySettingsWidget)
#include "tst_zkoverlaysettingswidget.moc"
