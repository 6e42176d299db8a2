/*
 * Tests ZKTLLabelDialog, which edits a project Label's name, colour, key and notes, covering its
 * form, key choices, validation and write-back. Each test fills a Label through its setters,
 * passing false as their second argument, and loads it with setLabel. It then edits the child
 * widgets found by object name and either calls applyToLabel or runs exec, with ZKModalAnswer
 * clicking a button inside the modal loop. Spies on Label::changed show that loading writes
 * nothing and that applying emits once per field.
 */
#include <QtTest>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

#include "pwcolorbutton.h"
#include "zkdialogchildren.h"
#include "zklabel.h"
#include "zkmessagebox.h"
#include "zkmodalanswer.h"
#include "zktllabeldialog.h"

using ZKProject::Label;

namespace {

using ZKTest::child;
using ZKTest::okButton;

// Collects the item texts in order so the whole key list can be compared as one list.
QStringList comboItems(QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Sets the four fields a test starts from, passing false to every setter as the tests do
// throughout.
void fillLabel(Label *label, const QString &name, QChar key, const QColor &color, const QString &description)
{
    label->setName(name, false);
    label->setKey(key, false);
    label->setColor(color, false);
    label->setDescription(description, false);
}

} // namespace

class TestZKTLLabelDialog : public QObject
{
    Q_OBJECT

private slots:
    void form()
    {
        ZKTLLabelDialog dialog;
        QCOMPARE(dialog.objectName(), QStringLiteral("ZKTLLabelDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Timeline Label"));
        QCOMPARE(dialog.size(), QSize(399, 237));

        // Each caption sits in column 0 of grid rows 0 to 3, and its editor sits in column 1 of
        // the same row.
        const QList<QPair<const char *, QString>> labels{
            {"label", "Name:"}, {"label_2", "Color:"}, {"label_3", "Key:"}, {"label_4", "Description Notes:"}};
        auto *grid = dialog.findChild<QGridLayout *>();
        QVERIFY(grid);
        for (int row = 0; row < labels.size(); ++row) {
            auto *label = child<QLabel>(&dialog, labels.at(row).first);
            QVERIFY(label);
            QCOMPARE(label->text(), labels.at(row).second);
            QCOMPARE(grid->itemAtPosition(row, 0)->widget(), label);
        }
        QCOMPARE(grid->itemAtPosition(0, 1)->widget(), child<QLineEdit>(&dialog, "le_name"));
        auto *color = child<PWColorButton>(&dialog, "btn_color");
        QCOMPARE(grid->itemAtPosition(1, 1)->widget(), color);
        QVERIFY(color->text().isEmpty());
        auto *key = child<QComboBox>(&dialog, "cmb_key");
        QCOMPARE(grid->itemAtPosition(2, 1)->widget(), key);
        QCOMPARE(key->maximumWidth(), 60);
        QCOMPARE(grid->itemAtPosition(3, 1)->widget(), child<QPlainTextEdit>(&dialog, "pt_des"));

        auto *box = child<QDialogButtonBox>(&dialog, "buttonBox");
        QCOMPARE(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        // Button texts are compared with whatever standardButtonText returns for Ok and Cancel
        // rather than with literal strings.
        QCOMPARE(okButton(&dialog)->text(), standardButtonText(QMessageBox::Ok));
        QCOMPARE(box->button(QDialogButtonBox::Cancel)->text(), standardButtonText(QMessageBox::Cancel));
    }

    void keyItems()
    {
        ZKTLLabelDialog dialog;
        // A null label clears the dialog: the blank key item becomes current, the name is empty,
        // and Ok is disabled.
        dialog.setLabel(nullptr);
        auto *key = child<QComboBox>(&dialog, "cmb_key");
        // The items are a blank entry, A to Z, then 1 to 9 and 0, which makes 37 in all.
        QStringList expected{" "};
        for (const QChar c : QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890"))
            expected << QString(c);
        QCOMPARE(comboItems(key), expected);
        QCOMPARE(key->currentIndex(), 0);
        QVERIFY(child<QLineEdit>(&dialog, "le_name")->text().isEmpty());
        QVERIFY(!okButton(&dialog)->isEnabled());

        // Filling again does not add items twice.
        Label label(nullptr);
        fillLabel(&label, "Run", 'R', Qt::red, "fast");
        dialog.setLabel(&label);
        QCOMPARE(comboItems(key), expected);
    }

    void setLabelFillsFields_data()
    {
        QTest::addColumn<QChar>("key");
        QTest::addColumn<QString>("currentText");
        QTest::addColumn<int>("currentIndex");
        // With the blank item at 0, A is at 1 and so K is at 11; the digits start at 27, so 0
        // closes the list at 36.
        QTest::newRow("letter") << QChar('K') << "K" << 11;
        QTest::newRow("digit") << QChar('0') << "0" << 36;
        // A lower-case letter, a null QChar or a symbol matches no item, which leaves index -1 and
        // empty text.
        QTest::newRow("lower case is no item") << QChar('k') << "" << -1;
        QTest::newRow("null key") << QChar() << "" << -1;
        QTest::newRow("other character") << QChar('#') << "" << -1;
    }
    void setLabelFillsFields()
    {
        QFETCH(QChar, key);
        QFETCH(QString, currentText);
        QFETCH(int, currentIndex);

        Label label(nullptr);
        fillLabel(&label, "Walking", key, QColor(10, 20, 30), "line 1\nline 2");
        // The spy is created after filling, so only the dialog's effect on the label is counted.
        QSignalSpy changed(&label, &Label::changed);

        ZKTLLabelDialog dialog;
        dialog.setLabel(&label);
        QCOMPARE(child<QLineEdit>(&dialog, "le_name")->text(), QStringLiteral("Walking"));
        QCOMPARE(child<PWColorButton>(&dialog, "btn_color")->color(), QColor(10, 20, 30));
        QCOMPARE(child<QPlainTextEdit>(&dialog, "pt_des")->toPlainText(), QStringLiteral("line 1\nline 2"));
        auto *combo = child<QComboBox>(&dialog, "cmb_key");
        QCOMPARE(combo->currentIndex(), currentIndex);
        QCOMPARE(combo->currentText(), currentText);
        // A key that is no item still lets a named label be confirmed.
        QVERIFY(dialog.isInputValid());
        QVERIFY(okButton(&dialog)->isEnabled());
        // Nothing is written before acceptance.
        QCOMPARE(changed.count(), 0);
    }

    void validation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("keyIndex");
        QTest::addColumn<bool>("valid");
        // A valid entry needs a non-empty name and any key index except 0; -1 (no item current)
        // passes, and a single space counts as a name.
        QTest::newRow("name and key") << "A name" << 1 << true;
        QTest::newRow("empty name") << "" << 1 << false;
        QTest::newRow("blank key item") << "A name" << 0 << false;
        QTest::newRow("no key item current") << "A name" << -1 << true;
        QTest::newRow("blank name is a name") << " " << 5 << true;
    }
    void validation()
    {
        QFETCH(QString, name);
        QFETCH(int, keyIndex);
        QFETCH(bool, valid);

        Label label(nullptr);
        fillLabel(&label, "Start", 'A', Qt::blue, QString());
        ZKTLLabelDialog dialog;
        dialog.setLabel(&label);
        QVERIFY(okButton(&dialog)->isEnabled());
        // Through the user's own edits, so that the signals drive the button.
        auto *nameEdit = child<QLineEdit>(&dialog, "le_name");
        // With the text selected, typing replaces it and Backspace deletes all of it, which leaves
        // an empty name.
        nameEdit->selectAll();
        if (name.isEmpty())
            QTest::keyClick(nameEdit, Qt::Key_Backspace);
        else
            QTest::keyClicks(nameEdit, name);
        // setCurrentIndex emits the combo's change signal, and the expected button state shows
        // that this signal also refreshes Ok.
        child<QComboBox>(&dialog, "cmb_key")->setCurrentIndex(keyIndex);
        QCOMPARE(dialog.isInputValid(), valid);
        QCOMPARE(okButton(&dialog)->isEnabled(), valid);
    }

    void applyWritesInOrder()
    {
        Label label(nullptr);
        fillLabel(&label, "Old", 'B', Qt::green, "old notes");
        ZKTLLabelDialog dialog;
        dialog.setLabel(&label);
        child<QLineEdit>(&dialog, "le_name")->setText("New");
        child<PWColorButton>(&dialog, "btn_color")->setColor(QColor(1, 2, 3, 128));
        child<QComboBox>(&dialog, "cmb_key")->setCurrentText("7");
        child<QPlainTextEdit>(&dialog, "pt_des")->setPlainText("new notes");

        QStringList seen;
        // Each emission records the label's fields at that moment, which reveals the order of the
        // writes.
        connect(&label, &Label::changed, this, [&] {
            seen << QStringLiteral("%1|%2|%3|%4").arg(label.name(), label.color().name(QColor::HexArgb),
                                                      QString(label.key()), label.description());
        });
        dialog.applyToLabel(&label);
        // Four entries show name, colour, key and description written one at a time in that order;
        // the first entry still has green, and the colour then gains alpha 0x80.
        QCOMPARE(seen, (QStringList{"New|#ff00ff00|B|old notes", "New|#80010203|B|old notes",
                                    "New|#80010203|7|old notes", "New|#80010203|7|new notes"}));
    }

    void nullKeyIsStoredAgain()
    {
        Label label(nullptr);
        // A label without a key leaves the combo with no current item.
        fillLabel(&label, "No key", QChar(), Qt::red, QString());
        ZKTLLabelDialog dialog;
        dialog.setLabel(&label);
        // The key is changed behind the dialog's back; applying writes the null key again,
        // overwriting 'Z'.
        label.setKey('Z', false);
        dialog.applyToLabel(&label);
        QVERIFY(label.key().isNull());
    }

    void execAcceptedAndRejected_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("ok") << true;
        QTest::newRow("cancel") << false;
    }
    void execAcceptedAndRejected()
    {
        QFETCH(bool, accept);
        Label label(nullptr);
        fillLabel(&label, "Old", 'C', Qt::yellow, QString());
        QSignalSpy changed(&label, &Label::changed);

        ZKTLLabelDialog dialog;
        dialog.setLabel(&label);
        // The callback runs once the modal dialog is up; it types into the dialog and clicks Ok or
        // Cancel, which ends exec.
        ZKModalAnswer answer([accept](QWidget *modal) {
            modal->findChild<QLineEdit *>("le_name")->setText("Typed");
            modal->findChild<QComboBox *>("cmb_key")->setCurrentText("Q");
            auto *box = modal->findChild<QDialogButtonBox *>("buttonBox");
            box->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        const int result = dialog.exec();
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.windowTitle(), QStringLiteral("Timeline Label"));
        QCOMPARE(result, accept ? int(QDialog::Accepted) : int(QDialog::Rejected));
        // Only an accepted dialog is applied, as a caller would do.
        if (result == QDialog::Accepted)
            dialog.applyToLabel(&label);
        QCOMPARE(label.name(), accept ? QStringLiteral("Typed") : QStringLiteral("Old"));
        QCOMPARE(label.key(), accept ? QChar('Q') : QChar('C'));
        // Accepting gives four changes although the colour and notes stay the same, because
        // applying emits once per field.
        QCOMPARE(changed.count(), accept ? 4 : 0);
    }

    void blankKeyCannotBeConfirmed()
    {
        Label label(nullptr);
        fillLabel(&label, "Name", 'D', Qt::cyan, QString());
        ZKTLLabelDialog dialog;
        dialog.setLabel(&label);
        // Ok is disabled with the blank item: clicking it does nothing, Escape cancels.
        ZKModalAnswer answer([](QWidget *modal) {
            modal->findChild<QComboBox *>("cmb_key")->setCurrentIndex(0);
            modal->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok)->click();
            // A 50 ms timer owned by the modal posts the Escape, so the key arrives within the
            // dialog's own event loop after the ignored click.
            QTimer::singleShot(50, modal, [modal] { QTest::keyClick(modal, Qt::Key_Escape); });
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(TestZKTLLabelDialog)
#include "tst_zktllabeldialog.moc"
