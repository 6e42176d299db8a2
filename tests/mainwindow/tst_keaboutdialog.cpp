/*
 * Tests the About dialog. The first test checks its fixed geometry, its labels and that no row is
 * cut. The next group checks the version and details texts, both as shown in the dialog and from
 * the static versionText and detailsText helpers. The last group checks the About Qt box and the
 * About FFmpeg window, both with and without an ffmpeg program to find. A ZKModalAnswer answers
 * each modal window; runAboutFFmpeg records what that window showed before it clicks its Close
 * button.
 */
#include <QtTest>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "keaboutdialog.h"
#include "pwmodallabel.h"
#include "zkappinfo.h"
#include "zkdialogchildren.h"
#include "zkgrab.h"
#include "zkmodalanswer.h"
#include "zktestutils.h"

using ZKTest::child;

namespace {

// What the About FFmpeg window showed.
struct FFmpegWindow
{
    QString title;
    QString text;
    QFont font;
    // Starts at AutoText, so a check for PlainText fails if the callback never ran.
    Qt::TextFormat format = Qt::AutoText;
};

// seen is returned after the click. It holds values only if the callback ran for a PWModalLabel;
// any other modal leaves every field at its default.
FFmpegWindow runAboutFFmpeg(KEAboutDialog &dialog, const QString &grabName)
{
    FFmpegWindow seen;
    ZKModalAnswer answer([&seen, grabName](QWidget *modal) {
        auto *window = qobject_cast<PWModalLabel *>(modal);
        if (!window)
            return;
        seen.title = window->windowTitle();
        seen.text = window->label()->text();
        seen.font = window->label()->font();
        seen.format = window->label()->textFormat();
        // Grabbed before Close is clicked, while the window is still shown.
        ZKTest::grabWidget(window, grabName);
        child<QPushButton>(window, "btn_close")->click();
    });
    child<QPushButton>(&dialog, "btn_aboutffmpeg")->click();
    return seen;
}

} // namespace

class TestKEAboutDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // As the program's start-up does.
        QCoreApplication::setApplicationVersion(appVersionText());
    }

    void form()
    {
        KEAboutDialog dialog;
        QCOMPARE(dialog.objectName(), QStringLiteral("KEAboutDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("About"));
        // The width is exact; only the height may grow above 230.
        QCOMPARE(dialog.width(), 463);
        // A fixed height: 230, or more where the texts need it.
        QVERIFY(dialog.minimumHeight() >= 230);
        QCOMPARE(dialog.maximumHeight(), dialog.minimumHeight());
        auto *logo = child<QLabel>(&dialog, "label_2");
        // The label is fixed at 375 x 90, wider than its 90 x 90 pixmap.
        QCOMPARE(logo->minimumSize(), QSize(375, 90));
        QCOMPARE(logo->maximumSize(), QSize(375, 90));
        // The square logo keeps its proportions.
        QCOMPARE(logo->pixmap().size(), QSize(90, 90));
        QCOMPARE(child<QPushButton>(&dialog, "btn_qt")->text(), QStringLiteral("About Qt"));
        QCOMPARE(child<QPushButton>(&dialog, "btn_aboutffmpeg")->text(), QStringLiteral("About FFmpeg"));
        QCOMPARE(child<QPushButton>(&dialog, "btn_close")->text(), QStringLiteral("Close"));

        auto *credit = child<QLabel>(&dialog, "la_ffmpeg");
        QVERIFY(credit->openExternalLinks());
        QVERIFY(credit->text().startsWith(QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\"")));
        // The text is compared through a QTextDocument, so markup and line breaks in the HTML do
        // not matter.
        QTextDocument document;
        document.setHtml(credit->text());
        QCOMPARE(document.toPlainText().trimmed(),
                 QStringLiteral("This application is made possible by the FFmpeg open source project."));
        QVERIFY(credit->text().contains(QStringLiteral("<a href=\"https://ffmpeg.org/\">FFmpeg</a>")));

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ZKTest::grabWidget(&dialog, QStringLiteral("keaboutdialog"));
        // Nothing is cut: every row fits into the fixed height.
        for (const char *name : {"la_version", "la_details", "la_ffmpeg", "btn_close"}) {
            auto *widget = dialog.findChild<QWidget *>(QString::fromLatin1(name));
            // A row counts as cut when its height is below its size hint.
            QVERIFY2(widget->height() >= widget->sizeHint().height(), name);
        }
        // The buttons keep the side margin to the bottom edge, and stand below the texts.
        for (const char *name : {"btn_qt", "btn_aboutffmpeg", "btn_close"}) {
            auto *button = child<QPushButton>(&dialog, name);
            const QRect box(button->mapTo(&dialog, QPoint(0, 0)), button->size());
            // This is the number of pixels below the button's last row. For example, a height of
            // 230 with a bottom at 220 gives 9, which passes.
            QVERIFY2(dialog.height() - 1 - box.bottom() >= 9, name);
            const QWidget *credit = child<QLabel>(&dialog, "la_ffmpeg");
            // The button's top must lie below the credit label's last pixel row.
            QVERIFY2(box.top() > credit->mapTo(&dialog, QPoint(0, credit->height() - 1)).y(), name);
        }
        child<QPushButton>(&dialog, "btn_close")->click();
        QVERIFY(!dialog.isVisible());
    }

    void versionAndDetails()
    {
        KEAboutDialog dialog;
        const QString version = child<QLabel>(&dialog, "la_version")->text();
        QCOMPARE(version, QStringLiteral("Version: 1.1.0    Build number: 1"));
        QVERIFY(version.endsWith(QStringLiteral("    Build number: 1")));
        const QString details = child<QLabel>(&dialog, "la_details")->text();
        // Expects a space-padded day, as in "Jan  5 2025 10:11:12". Group 1 takes everything after
        // the tab of the revision line.
        const QRegularExpression form(QStringLiteral("^Compiled on:\n\t[A-Z][a-z]{2} [ 0-9]\\d \\d{4} \\d\\d:\\d\\d:\\d\\d\n"
                                                     "Revision:\n\t(.*)$"));
        const QRegularExpressionMatch match = form.match(details);
        QVERIFY2(match.hasMatch(), qPrintable(details));
        QCOMPARE(match.captured(1), revisionId());
    }

    void texts_data()
    {
        QTest::addColumn<QString>("revision");
        QTest::addColumn<QString>("shown");

        // The revision is trimmed; an empty or blank-only revision is shown as "(not specified)".
        QTest::newRow("revision") << "0123456789abcdef0123456789abcdef01234567"
                                  << "0123456789abcdef0123456789abcdef01234567";
        QTest::newRow("blanks around") << "  abc123 \n" << "abc123";
        QTest::newRow("empty") << "" << "(not specified)";
        QTest::newRow("blanks only") << "   " << "(not specified)";
    }

    void texts()
    {
        QFETCH(QString, revision);
        QFETCH(QString, shown);
        QCOMPARE(KEAboutDialog::detailsText(QStringLiteral("Jan  5 2025 10:11:12"), revision),
                 QStringLiteral("Compiled on:\n\tJan  5 2025 10:11:12\nRevision:\n\t") + shown);
    }

    void versionWithoutBuildNumber()
    {
        // A build number of 0 drops the build part; 12 is appended after four spaces.
        QCOMPARE(KEAboutDialog::versionText(QStringLiteral("1.1.0"), 0), QStringLiteral("Version: 1.1.0"));
        QCOMPARE(KEAboutDialog::versionText(QStringLiteral("1.1.0"), 12), QStringLiteral("Version: 1.1.0    Build number: 12"));
    }

    void aboutQt()
    {
        KEAboutDialog dialog;
        // Only a QMessageBox is accepted. The count and class name then show that exactly one such
        // box opened.
        ZKModalAnswer answer([](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                box->accept();
        });
        child<QPushButton>(&dialog, "btn_qt")->click();
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.className(), QStringLiteral("QMessageBox"));
        QCOMPARE(answer.windowTitle(), QStringLiteral("About Qt"));
    }

    void aboutFFmpegWithoutTheProgram()
    {
        // PATH is pointed at an empty folder. The program is also absent next to the application,
        // so no lookup can find it.
        const QString emptyFolder = ZKTest::scratchDir() + QStringLiteral("/empty-path");
        QDir().mkpath(emptyFolder);
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", emptyFolder.toLocal8Bit());
        const QString expectedPath = QCoreApplication::applicationDirPath() + QStringLiteral("/ffmpeg");
        QVERIFY(!QFileInfo::exists(expectedPath));
        KEAboutDialog dialog;
        const FFmpegWindow seen = runAboutFFmpeg(dialog, QStringLiteral("keaboutdialog_ffmpeg_missing"));
        // PATH is restored before the comparisons, because a failed QCOMPARE returns at once and
        // would leave it changed.
        qputenv("PATH", oldPath);
        QCOMPARE(seen.title, QStringLiteral("About FFmpeg"));
        // Only the "Path: " line; both runs gave nothing.
        QCOMPARE(seen.text, QStringLiteral("Path: ") + expectedPath + QStringLiteral("\n\n"));
    }

    void aboutFFmpegWithTheProgram()
    {
        KEAboutDialog dialog;
        const FFmpegWindow seen = runAboutFFmpeg(dialog, QStringLiteral("keaboutdialog_ffmpeg"));
        QCOMPARE(seen.title, QStringLiteral("About FFmpeg"));
        // The first line names the program that was found; ffmpeg's own output follows it.
        QVERIFY(seen.text.startsWith(QStringLiteral("Path: ") + ZKTest::ffmpegProgram() + QLatin1Char('\n')));
        QVERIFY(seen.text.contains(QStringLiteral("\nffmpeg version ")));
        QVERIFY(seen.text.contains(QStringLiteral("Decoders:")));
        QCOMPARE(seen.format, Qt::PlainText);
        QCOMPARE(seen.font.family(), QStringLiteral("Courier New"));
        QCOMPARE(seen.font.styleHint(), QFont::TypeWriter);
        // The point size is the dialog's, whatever face ends up being used.
        QCOMPARE(seen.font.pointSizeF(), dialog.font().pointSizeF());
        // A monospace face is used where Courier New is missing. Measured,
        // not asked: some monospace faces do not declare a fixed pitch.
        const QFontMetricsF metrics(seen.font);
        QCOMPARE(metrics.horizontalAdvance(QStringLiteral("iiiiiiiiii")),
                 metrics.horizontalAdvance(QStringLiteral("WWWWWWWWWW")));
    }
};

QTEST_MAIN(TestKEAboutDialog)
#include "tst_keaboutdialog.moc"
