/*
 * Checks that ZKLabel shows a shortened copy of its text, ending in an ellipsis, that fits the
 * widget width. Its full text and width hint still follow the whole string, its minimum width is
 * zero, and widening the label brings the whole text back.
 */
#include "zkelidedlabel.h"

#include <QTest>

class TestZKLabel : public QObject
{
    Q_OBJECT

private slots:
    void elidesToWidthAndKeepsFullText();
};

void TestZKLabel::elidesToWidthAndKeepsFullText()
{
    const QString text = QStringLiteral("Offline copy of 'A long project title' - editing as 'someone'");
    ZKLabel label;
    label.resize(60, 20);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    label.setText(text);
    QCOMPARE(label.fullText(), text);
    QVERIFY(label.text().endsWith(QChar(0x2026)));
    QVERIFY(label.fontMetrics().horizontalAdvance(label.text()) <= 60);
    QCOMPARE(label.sizeHint().width(), label.fontMetrics().horizontalAdvance(text));
    QCOMPARE(label.minimumSizeHint().width(), 0);
    label.resize(label.fontMetrics().horizontalAdvance(text) + 10, 20);
    // QTRY_COMPARE polls, so the new text may appear only after the resize has been processed.
    QTRY_COMPARE(label.text(), text);
}

QTEST_MAIN(TestZKLabel)
#include "tst_zkelidedlabel.moc"
