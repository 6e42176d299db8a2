/*
 * Tests the labeling settings page: its form, and that loading and applying move only the two lead
 * times between the spin boxes and the root's labeling group, leaving the group's other fields as
 * they were.
 */
#include <QtTest>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalSpy>

#include "zkdialogchildren.h"
#include "zkgrab.h"
#include "zklabelingsettingswidget.h"
#include "zksettings.h"

using ZKTest::child;

class TestZKLabelingSettingsWidget : public QObject
{
    Q_OBJECT

private slots:
    void form()
    {
        ZKLabelingSettingsWidget page;
        QCOMPARE(page.objectName(), QStringLiteral("ZKLabelingSettingsWidget"));
        QCOMPARE(page.size(), QSize(400, 300));
        QCOMPARE(child<QLabel>(&page, "label")->text(), QStringLiteral("Opening Lead Time:"));
        QCOMPARE(child<QLabel>(&page, "label_2")->text(), QStringLiteral("Closing Lead Time:"));
        // Both spin boxes share the same format, range and step.
        for (const char *name : {"sb_opening", "sb_closing"}) {
            auto *spin = child<QDoubleSpinBox>(&page, name);
            QCOMPARE(spin->decimals(), 1);
            QCOMPARE(spin->suffix(), QStringLiteral("s"));
            // The framework's default range (0 to 99.99, which one decimal
            // rounds to 100) and step.
            QCOMPARE(spin->minimum(), 0.0);
            QCOMPARE(spin->maximum(), 100.0);
            QCOMPARE(spin->singleStep(), 1.0);
        }
        QCOMPARE(page.title(), QStringLiteral("Labeling Settings"));
    }

    void editsOnlyTheLeadTimes()
    {
        ZKSettings root;
        // Mode and default segment duration get non-default values so apply can be shown to leave
        // them alone.
        root.labelingSettings.leadOpenTime = 1.5;
        root.labelingSettings.leadCloseTime = 0.5;
        root.labelingSettings.labelingMode = 1;
        root.labelingSettings.defaultSegmentDuration = 4.25;
        ZKLabelingSettingsWidget page;
        // settings() is taken from rootSettings, so here it points into root.
        page.rootSettings = &root;
        QCOMPARE(page.settings(), &root.labelingSettings);
        page.loadFromSettings();
        auto *opening = child<QDoubleSpinBox>(&page, "sb_opening");
        auto *closing = child<QDoubleSpinBox>(&page, "sb_closing");
        QCOMPARE(opening->value(), 1.5);
        QCOMPARE(closing->value(), 0.5);
        QVERIFY(!page.hasChanges());

        QSignalSpy changed(&page, &ZKSettingsWidgetBase::changed);
        opening->setValue(3.0);
        closing->setValue(1.0);
        // Each setValue emits changed once, hence two.
        QCOMPARE(changed.count(), 2);
        QVERIFY(page.hasChanges());
        page.applyToSettings();
        QCOMPARE(root.labelingSettings.leadOpenTime, 3.0);
        QCOMPARE(root.labelingSettings.leadCloseTime, 1.0);
        QCOMPARE(root.labelingSettings.labelingMode, 1);
        QCOMPARE(root.labelingSettings.defaultSegmentDuration, 4.25);
        QVERIFY(!page.hasChanges());
        // Resized before showing so the screenshot has a fixed size.
        page.resize(400, 120);
        page.show();
        ZKTest::grabWidget(&page, QStringLiteral("zklabelingsettingswidget"));
    }
};

QTEST_MAIN(TestZKLabelingSettingsWidget)
#include "tst_zklabelingsettingswidget.moc"
