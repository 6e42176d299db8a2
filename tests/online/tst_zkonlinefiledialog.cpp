/*
 * Drives ZKOnlineFileDialog. One slot checks its title and that its combo box starts empty and
 * editable. The data-driven slot types a URL into the combo while the dialog runs modally, then
 * either clicks OK or does not. It compares getUrl() with the typed URL or with an empty QUrl.
 */
#include "zkdialogchildren.h"
#include "zkgrab.h"
#include "zkinsidemodal.h"
#include "zkonlinefiledialog.h"

#include <QComboBox>
#include <QTest>

class TestZKOnlineFileDialog : public QObject
{
    Q_OBJECT

private slots:
    void startsEmptyAndEditable()
    {
        ZKOnlineFileDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Select url for streaming (just for testing)"));
        auto *combo = ZKTest::child<QComboBox>(&dialog, "comboBox");
        QVERIFY(combo->isEditable());
        QCOMPARE(combo->count(), 0);
        QCOMPARE(combo->currentText(), QString());
    }

    void answer_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QUrl>("result");
        QTest::newRow("ok") << true << "http://127.0.0.1:8080/clip.mp4" << QUrl("http://127.0.0.1:8080/clip.mp4");
        // Without the OK click the typed text is not taken, so getUrl() must return an empty QUrl.
        QTest::newRow("cancel") << false << "http://127.0.0.1:8080/clip.mp4" << QUrl();
    }

    void answer()
    {
        QFETCH(bool, accept);
        QFETCH(QString, typed);
        QFETCH(QUrl, result);
        ZKOnlineFileDialog dialog;
        // The lambda runs while the dialog is shown modally, so the typing, the picture and the OK
        // click all reach the live dialog.
        ZKTest::InsideModal inside(&dialog, [&] {
            auto *combo = ZKTest::child<QComboBox>(&dialog, "comboBox");
            QTest::keyClicks(combo, typed);
            ZKTest::grabWidget(&dialog, QStringLiteral("onlinefiledialog"));
            if (accept)
                ZKTest::okButton(&dialog)->click();
        });
        QCOMPARE(dialog.getUrl(), result);
        // Checks that the lambda actually ran, so an empty result in the cancel row cannot come
        // from a dialog that was never driven.
        QVERIFY(inside.ran());
    }
};

QTEST_MAIN(TestZKOnlineFileDialog)
#include "tst_zkonlinefiledialog.moc"
