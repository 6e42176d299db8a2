/*
 * Tests the project dialog. setProject fills the form from a project, or sets up a new one when
 * given none or an invalid one, and which rows and controls are shown or enabled depends on that
 * project's state. applyToProject writes the form back. Helpers create real files under a scratch
 * folder so path handling works on existing files, and fillLocal gives each test a valid local
 * project to start from. File choices go through the file input's own dialog, answered by
 * ZKModalAnswer, and screenshots are taken once the dialog is exposed.
 */
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include "pwfileinput.h"
#include "zkdialogchildren.h"
#include "zkgrab.h"
#include "zkmodalanswer.h"
#include "zkproject.h"
#include "zkprojectdlg.h"
#include "zktempfiles.h"
#include "zktestutils.h"

using ZKTest::child;
using ZKTest::okButton;

namespace {

// Creates the parent folders and a one-byte file so the path exists on disk; returns the absolute
// path with native separators whether or not the file could be opened.
QString touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("x");
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

QString scratch(const QString &name)
{
    // Joined with a forward slash; callers pass sub-paths with forward slashes too, and touch
    // turns the result into native form.
    return ZKTest::scratchDir() + QLatin1Char('/') + name;
}

// A valid local project saved at folder/p.klpr with its video.
void fillLocal(ZKProject::Project &project, const QString &videoPath, const QString &projectFile)
{
    project.setId(ZKProject::Id(QStringLiteral("5f1e0c7a2b3d4e5f60718293a4b5c6d7")));
    project.setTitle(QStringLiteral("Playground study"), false);
    project.setDescription(QStringLiteral("Two children, one ball."), false);
    project.setProjectType(0, false);
    project.setMaxTextLineWidth(60, false);
    project.setVideoPath(videoPath, false);
    project.setUseRelativePath(false);
    // The project file's folder is what the dialog uses as the base for relative video paths.
    project.state()->setProjectFilePath(projectFile, false);
}

QStringList itemTexts(QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// isVisibleTo tells whether the widget would be visible with the dialog shown, so it also works on
// a dialog that was never shown.
bool shown(QWidget *dialog, const char *name)
{
    return dialog->findChild<QWidget *>(QString::fromLatin1(name))->isVisibleTo(dialog);
}

QStringList shownRowWidgets(QWidget *dialog)
{
    QStringList names;
    // Names are listed in grid order, so the result keeps that order whatever subset is shown.
    for (const char *name : {"lbl_projectType", "cmb_projectType", "label", "le_title", "lbl_uuid", "le_uuid",
                             "lbl_owner", "le_owner", "lbl_onlineId", "le_onlineprjid", "lbl_desc", "pt_desc",
                             "lbl_video", "mw_videofile", "chb_relativePath", "chb_embedVideo", "lbl_videoid",
                             "le_onlinevideoid", "btn_setVideoId", "lbl_maxTextWidth", "cmb_maxTextWidth"}) {
        if (shown(dialog, name))
            names << QString::fromLatin1(name);
    }
    return names;
}

} // namespace

class TestZKProjectDlg : public QObject
{
    Q_OBJECT

private slots:
    void form()
    {
        ZKProjectDlg dialog;
        QCOMPARE(dialog.objectName(), QStringLiteral("ZKProjectDlg"));
        QCOMPARE(dialog.size(), QSize(555, 413));
        QCOMPARE(dialog.minimumWidth(), 300);
        auto *grid = dialog.findChild<QGridLayout *>(QStringLiteral("gridLayout"));
        QVERIFY(grid);
        const QList<std::tuple<const char *, int, int, int>> places{
            {"lbl_projectType", 0, 0, 1}, {"cmb_projectType", 0, 1, 2}, {"label", 1, 0, 1}, {"le_title", 1, 1, 3},
            {"lbl_uuid", 2, 0, 1},        {"le_uuid", 2, 1, 3},          {"lbl_owner", 3, 0, 1}, {"le_owner", 3, 1, 1},
            {"lbl_onlineId", 3, 2, 1},    {"le_onlineprjid", 3, 3, 1},   {"lbl_desc", 5, 0, 1},  {"pt_desc", 5, 1, 3},
            {"lbl_video", 6, 0, 1},       {"mw_videofile", 6, 1, 3},     {"lbl_videoid", 8, 0, 1},
            {"le_onlinevideoid", 8, 1, 1}, {"btn_setVideoId", 8, 2, 1},  {"lbl_maxTextWidth", 9, 0, 1},
            {"cmb_maxTextWidth", 9, 1, 1}};
        // Compares row, column and column span for each widget; the row span is read but not
        // compared.
        for (const auto &[name, row, column, span] : places) {
            const int index = grid->indexOf(dialog.findChild<QWidget *>(QString::fromLatin1(name)));
            QVERIFY2(index >= 0, name);
            int r = 0, c = 0, rs = 0, cs = 0;
            grid->getItemPosition(index, &r, &c, &rs, &cs);
            QCOMPARE(QList<int>({r, c, cs}), QList<int>({row, column, span}));
        }
        const QList<QPair<const char *, QString>> texts{
            {"lbl_projectType", "Project Type:"}, {"label", "Title:"},      {"lbl_uuid", "Project UUID:"},
            {"lbl_owner", "Owner:"},              {"lbl_onlineId", "Online ID:"}, {"lbl_desc", "Description:"},
            {"lbl_video", "Video:"},              {"lbl_videoid", "Online Video ID:"},
            {"lbl_maxTextWidth", "Max Text Width:"}};
        for (const auto &[name, text] : texts)
            QCOMPARE(child<QLabel>(&dialog, name)->text(), text);
        QCOMPARE(child<QCheckBox>(&dialog, "chb_relativePath")->text(), QStringLiteral("Store Relative Path"));
        QCOMPARE(child<QCheckBox>(&dialog, "chb_embedVideo")->text(), QStringLiteral("Embed video within project file"));
        QVERIFY(child<QLineEdit>(&dialog, "le_uuid")->isReadOnly());
        QVERIFY(child<QLineEdit>(&dialog, "le_owner")->isReadOnly());
        QVERIFY(child<QLineEdit>(&dialog, "le_onlinevideoid")->isReadOnly());
        QCOMPARE(child<PWFileInput>(&dialog, "mw_videofile")->height(), 25);
        // boundedTo gives exactly 32x20 only when the button's maximum size is at least that large
        // in both directions.
        QVERIFY(child<QToolButton>(&dialog, "btn_setVideoId")->maximumSize().boundedTo(QSize(32, 20)) == QSize(32, 20));

        auto *type = child<QComboBox>(&dialog, "cmb_projectType");
        QCOMPARE(itemTexts(type), (QStringList{"Regular Project", "Conversation Analysis Project"}));
        // The type value sits in item data, which later tests look up with findData.
        QCOMPARE(type->itemData(0).toInt(), 0);
        QCOMPARE(type->itemData(1).toInt(), 1);
        auto *width = child<QComboBox>(&dialog, "cmb_maxTextWidth");
        QCOMPARE(itemTexts(width), (QStringList{"20 characters", "30 characters", "40 characters", "50 characters",
                                                "60 characters", "70 characters", "80 characters"}));
        // A fresh dialog selects the 80-character entry.
        QCOMPARE(width->currentData().toInt(), 80);

        auto *file = child<PWFileInput>(&dialog, "mw_videofile");
        QCOMPARE(file->mode, 0);
        QVERIFY(file->caption.isEmpty());
        QCOMPARE(file->filter, QStringLiteral("Video files (*.avi *.mp4 *.mov *.mkv *.webm);;"
                                              "Audio files (*.mp3 *.wav *.wma *.m4a);;All files (*.*)"));
        // The online-video row never shows; the width row only for the
        // Conversation Analysis type.
        QVERIFY(!shown(&dialog, "lbl_videoid"));
        QVERIFY(!shown(&dialog, "le_onlinevideoid"));
        QVERIFY(!shown(&dialog, "btn_setVideoId"));
        QVERIFY(!shown(&dialog, "cmb_maxTextWidth"));
        auto *box = child<QDialogButtonBox>(&dialog, "buttonBox");
        QCOMPARE(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    }

    void newProjectAsksOnlyForTheTitle_data()
    {
        QTest::addColumn<bool>("withProject");
        QTest::newRow("no project") << false;
        QTest::newRow("invalid project") << true;
    }

    void newProjectAsksOnlyForTheTitle()
    {
        QFETCH(bool, withProject);

        ZKProject::Project given;
        ZKProjectDlg dialog;
        // A null project and a default-constructed one both count as new.
        dialog.setProject(nullptr, withProject ? &given : nullptr, false);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("New project"));
        QCOMPARE(shownRowWidgets(&dialog), (QStringList{"label", "le_title"}));
        const QString id = child<QLineEdit>(&dialog, "le_uuid")->text();
        // The new id is exactly 32 lowercase hexadecimal digits.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(id).hasMatch());

        QPushButton *ok = okButton(&dialog);
        // OK needs a title with non-space text; three spaces keep it off.
        QVERIFY(!ok->isEnabled());
        auto *title = child<QLineEdit>(&dialog, "le_title");
        QTest::keyClicks(title, QStringLiteral("   "));
        QVERIFY(!ok->isEnabled());
        title->clear();
        QTest::keyClicks(title, QStringLiteral("Recess"));
        QVERIFY(ok->isEnabled());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ZKTest::grabWidget(&dialog, QStringLiteral("zkprojectdlg_new"));

        // The target starts with a non-default type, width, relative flag and online id, so the
        // test can show which of them a new-project apply resets and which it keeps.
        ZKProject::Project project;
        project.setProjectType(1, false);
        project.setMaxTextLineWidth(30, false);
        project.setUseRelativePath(false);
        project.setOnlineId(77);
        QSignalSpy typeChanged(&project, &ZKProject::Project::projectTypeChanged);
        QSignalSpy changed(&project, &ZKProject::Project::changed);
        dialog.applyToProject(&project);
        QCOMPARE(project.title(), QStringLiteral("Recess"));
        QCOMPARE(project.projectType(), 0);
        // Hidden rows still write their form values: type 0, width 80 from the fresh dialog,
        // relative paths on.
        QCOMPARE(project.maxTextLineWidth(), 80);
        QVERIFY(project.useRelativePath());
        QCOMPARE(project.id().text(), id);
        QVERIFY(project.videoPath().isEmpty());
        // There is no field to write the online id from, so 77 stays.
        QCOMPARE(project.onlineId(), 77);
        QCOMPARE(typeChanged.count(), 1);
        // One apply emits each signal exactly once.
        QCOMPARE(changed.count(), 1);
    }

    void localProjectDetails()
    {
        // The project file and video live in real folders so a relative path can be worked out.
        const QString projectFile = touch(scratch(QStringLiteral("local/p.klpr")));
        const QString video = touch(scratch(QStringLiteral("local/media/clip.mp4")));
        ZKProject::Project project;
        fillLocal(project, video, projectFile);
        // An owner is set, yet with no online id its row stays hidden below.
        project.setOwner(ZKProject::Id(QStringLiteral("Someone")));
        ZKProjectDlg dialog;
        dialog.setProject(nullptr, &project, false);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Project Details"));
        // The owner, online id, width and online-video rows are hidden: there is no online id, the
        // type is regular, and the online-video row never shows.
        QCOMPARE(shownRowWidgets(&dialog),
                 (QStringList{"lbl_projectType", "cmb_projectType", "label", "le_title", "lbl_uuid", "le_uuid",
                              "lbl_desc", "pt_desc", "lbl_video", "mw_videofile", "chb_relativePath",
                              "chb_embedVideo"}));
        QCOMPARE(child<QLineEdit>(&dialog, "le_title")->text(), project.title());
        QCOMPARE(child<QLineEdit>(&dialog, "le_uuid")->text(), project.id().text());
        QCOMPARE(child<QPlainTextEdit>(&dialog, "pt_desc")->toPlainText(), project.description());
        // With no online id the field shows placeholder text.
        QCOMPARE(child<QLineEdit>(&dialog, "le_onlineprjid")->text(), QStringLiteral("not set"));
        auto *file = child<PWFileInput>(&dialog, "mw_videofile");
        QCOMPARE(file->filename(), video);
        // The file input resolves relative paths against the project file's folder.
        QCOMPARE(file->baseDir(), QFileInfo(projectFile).absolutePath());
        auto *embed = child<QCheckBox>(&dialog, "chb_embedVideo");
        QVERIFY(embed->isEnabled());
        QVERIFY(!embed->isChecked());
        auto *relative = child<QCheckBox>(&dialog, "chb_relativePath");
        QVERIFY(relative->isEnabled());
        // Unchecked because fillLocal turns relative paths off.
        QVERIFY(!relative->isChecked());
        QVERIFY(okButton(&dialog)->isEnabled());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ZKTest::grabWidget(&dialog, QStringLiteral("zkprojectdlg_local"));

        // Embedding switches "Store Relative Path" off, and back.
        embed->setChecked(true);
        QVERIFY(!relative->isEnabled());
        embed->setChecked(false);
        QVERIFY(relative->isEnabled());
    }

    void relativeShownAbsoluteWritten()
    {
        const QString projectFile = touch(scratch(QStringLiteral("rel/p.klpr")));
        const QString video = touch(scratch(QStringLiteral("rel/media/clip.mp4")));
        ZKProject::Project project;
        fillLocal(project, video, projectFile);
        // Relative display is on, so the field shows the video relative to the project folder.
        project.setUseRelativePath(true);
        ZKProjectDlg dialog;
        dialog.setProject(nullptr, &project, false);
        auto *field = child<QLineEdit>(child<PWFileInput>(&dialog, "mw_videofile"), "lineEdit");
        // Traced from rel/p.klpr and rel/media/clip.mp4: the base is rel, leaving media and
        // clip.mp4 joined by the platform separator.
        QCOMPARE(field->text(), QStringLiteral("media") + QDir::separator() + QStringLiteral("clip.mp4"));

        // Another file in a sub-folder, chosen in the file dialog.
        const QString other = touch(scratch(QStringLiteral("rel/media/day2/other.mkv")));
        {
            // Answers the file dialog that showDialog opens with other; scoped to this one call,
            // and count confirms one dialog was answered.
            ZKModalAnswer answer(ZKModalAnswer::chooseFile(other));
            child<PWFileInput>(&dialog, "mw_videofile")->showDialog();
            QCOMPARE(answer.count(), 1);
        }
        QCOMPARE(field->text(), QDir::toNativeSeparators(QStringLiteral("media/day2/other.mkv")));
        dialog.applyToProject(&project);
        // Although shown relative, the stored path is the absolute one.
        QCOMPARE(project.videoPath(), other);
        QVERIFY(QFileInfo(project.videoPath()).isAbsolute());
        QVERIFY(project.useRelativePath());

        // Unchecking shows the absolute path; the file stays the same.
        child<QCheckBox>(&dialog, "chb_relativePath")->setChecked(false);
        // The same file now shows as its absolute path.
        QCOMPARE(field->text(), other);
        dialog.applyToProject(&project);
        QCOMPARE(project.videoPath(), other);
        QVERIFY(!project.useRelativePath());
    }

    void embeddedTemporaryFile()
    {
        const QString projectFile = touch(scratch(QStringLiteral("embedded/p.klpr")));
        // A file named by getTempFileName counts as temporary; touch makes it exist.
        const QString extracted = touch(getTempFileName(QStringLiteral("embedded"), QStringLiteral("mp4")));
        QVERIFY(isTempFile(extracted));
        ZKProject::Project project;
        fillLocal(project, extracted, projectFile);
        // The video is itself the embedded temporary copy, so embed is checked and locked.
        project.setEmbeddedVideoPath(extracted);
        ZKProjectDlg dialog;
        dialog.setProject(nullptr, &project, false);
        auto *embed = child<QCheckBox>(&dialog, "chb_embedVideo");
        QVERIFY(embed->isChecked());
        QVERIFY(!embed->isEnabled());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ZKTest::grabWidget(&dialog, QStringLiteral("zkprojectdlg_embedded"));

        // Another media file: embedding becomes possible, its check stays.
        const QString other = touch(scratch(QStringLiteral("embedded/other.mp4")));
        child<PWFileInput>(&dialog, "mw_videofile")->setFilename(other);
        // An ordinary file can be embedded, so the box enables; its check carries over, and apply
        // writes the new file as the embedded path too.
        QVERIFY(embed->isEnabled());
        QVERIFY(embed->isChecked());
        dialog.applyToProject(&project);
        QCOMPARE(project.videoPath(), other);
        QCOMPARE(project.embeddedVideoPath(), other);
    }

    void choosingAnotherFile_data()
    {
        QTest::addColumn<bool>("temporary");
        QTest::newRow("ordinary file") << false;
        QTest::newRow("temporary file") << true;
    }

    void choosingAnotherFile()
    {
        QFETCH(bool, temporary);

        const QString projectFile = touch(scratch(QStringLiteral("choose/p.klpr")));
        const QString video = touch(scratch(QStringLiteral("choose/a.mp4")));
        ZKProject::Project project;
        fillLocal(project, video, projectFile);
        // An embedded path that differs from the video leaves embed unchecked.
        project.setEmbeddedVideoPath(QStringLiteral("/elsewhere/old.mp4"));
        ZKProjectDlg dialog;
        dialog.setProject(nullptr, &project, false);
        auto *embed = child<QCheckBox>(&dialog, "chb_embedVideo");
        QVERIFY(embed->isEnabled());
        QVERIFY(!embed->isChecked());
        const QString other = temporary ? touch(getTempFileName(QStringLiteral("chosen"), QStringLiteral("mp4")))
                                        : touch(scratch(QStringLiteral("choose/b.mp4")));
        {
            ZKModalAnswer answer(ZKModalAnswer::chooseFile(other));
            child<PWFileInput>(&dialog, "mw_videofile")->showDialog();
            QCOMPARE(answer.count(), 1);
        }
        // A temporary file cannot be embedded, so the box is disabled for it and enabled for an
        // ordinary file.
        QCOMPARE(embed->isEnabled(), !temporary);
        QVERIFY(!embed->isChecked());
        dialog.applyToProject(&project);
        QCOMPARE(project.videoPath(), other);
        // Not embedded: the embedded path stays as it was.
        QCOMPARE(project.embeddedVideoPath(), QStringLiteral("/elsewhere/old.mp4"));
    }

    void projectWithoutMediaHasNothingEmbedded()
    {
        ZKProject::Project project;
        // Neither a video nor a project file.
        fillLocal(project, QString(), QString());
        ZKProjectDlg dialog;
        dialog.setProject(nullptr, &project, false);
        auto *embed = child<QCheckBox>(&dialog, "chb_embedVideo");
        QVERIFY(!embed->isChecked());
        QVERIFY(!embed->isEnabled());
        // A project never saved has no base folder: the path shows as it is.
        QVERIFY(child<PWFileInput>(&dialog, "mw_videofile")->baseDir().isEmpty());
        // Choosing a file is what makes embedding available.
        const QString video = touch(scratch(QStringLiteral("nomedia/a.mp4")));
        child<PWFileInput>(&dialog, "mw_videofile")->setFilename(video);
        QVERIFY(embed->isEnabled());
        QVERIFY(!embed->isChecked());
    }

    void onlineProject()
    {
        const QString video = touch(scratch(QStringLiteral("online/a.mp4")));
        ZKProject::Project project;
        fillLocal(project, video, QString());
        // An online id is what brings the owner and online id rows into view.
        project.setOnlineId(4711);
        project.setOwner(ZKProject::Id(QStringLiteral("Alice.Smith")));
        ZKProjectDlg dialog;
        dialog.setProject(nullptr, &project, false);
        QVERIFY(shown(&dialog, "lbl_owner"));
        QVERIFY(shown(&dialog, "le_owner"));
        QVERIFY(shown(&dialog, "lbl_onlineId"));
        QVERIFY(shown(&dialog, "le_onlineprjid"));
        // The owner is shown in lower case, while the project keeps its own spelling, as checked
        // after apply.
        QCOMPARE(child<QLineEdit>(&dialog, "le_owner")->text(), QStringLiteral("alice.smith"));
        QCOMPARE(child<QLineEdit>(&dialog, "le_onlineprjid")->text(), QStringLiteral("4711"));
        auto *embed = child<QCheckBox>(&dialog, "chb_embedVideo");
        // An online project cannot embed, even after another file is picked.
        QVERIFY(!embed->isEnabled());
        const QString other = touch(scratch(QStringLiteral("online/b.mp4")));
        child<PWFileInput>(&dialog, "mw_videofile")->setFilename(other);
        QVERIFY(!embed->isEnabled());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ZKTest::grabWidget(&dialog, QStringLiteral("zkprojectdlg_online"));

        // The online id and the owner are never written back.
        child<QLineEdit>(&dialog, "le_onlineprjid")->setText(QStringLiteral("12"));
        dialog.applyToProject(&project);
        QCOMPARE(project.onlineId(), 4711);
        QCOMPARE(project.owner().text(), QStringLiteral("Alice.Smith"));
    }

    void onlineVideo()
    {
        ZKProject::Project project;
        // With a video id set, the file controls lock, and both the id and the path come through
        // apply unchanged.
        fillLocal(project, QStringLiteral("/cache/5f3a"), QString());
        project.setVideoId(5);
        ZKProjectDlg dialog;
        dialog.setProject(nullptr, &project, false);
        QVERIFY(!child<PWFileInput>(&dialog, "mw_videofile")->isEnabled());
        QVERIFY(!child<QCheckBox>(&dialog, "chb_embedVideo")->isEnabled());
        QVERIFY(!child<QCheckBox>(&dialog, "chb_relativePath")->isEnabled());
        // The online id field stays enabled, unlike the file controls.
        QVERIFY(child<QLineEdit>(&dialog, "le_onlineprjid")->isEnabled());
        dialog.applyToProject(&project);
        QCOMPARE(project.videoId(), 5);
        QCOMPARE(project.videoPath(), QStringLiteral("/cache/5f3a"));
    }

    void widthRow_data()
    {
        QTest::addColumn<int>("storedType");
        QTest::addColumn<int>("chosenType");
        QTest::addColumn<int>("chosenWidth");

        // Each row pairs the loaded type with the one chosen last; for example, stored 1 and
        // chosen 0 writes type 0 with width 20.
        QTest::newRow("regular, switched to CA") << 0 << 1 << 40;
        QTest::newRow("regular, to CA and back") << 0 << 0 << 50;
        QTest::newRow("CA, stays") << 1 << 1 << 70;
        QTest::newRow("CA, back to regular") << 1 << 0 << 20;
    }

    void widthRow()
    {
        QFETCH(int, storedType);
        QFETCH(int, chosenType);
        QFETCH(int, chosenWidth);

        ZKProject::Project project;
        fillLocal(project, QString(), QString());
        project.setProjectType(storedType, false);
        ZKProjectDlg dialog;
        dialog.setProject(nullptr, &project, false);
        auto *type = child<QComboBox>(&dialog, "cmb_projectType");
        auto *width = child<QComboBox>(&dialog, "cmb_maxTextWidth");
        // fillLocal stored 60, and the combo selects it whatever the type.
        QCOMPARE(width->currentData().toInt(), 60);
        QCOMPARE(shown(&dialog, "cmb_maxTextWidth"), storedType == 1);
        QCOMPARE(shown(&dialog, "lbl_maxTextWidth"), storedType == 1);
        // Choosing type 1 reveals the width row even for a project loaded as regular.
        type->setCurrentIndex(type->findData(1));
        QVERIFY(shown(&dialog, "cmb_maxTextWidth"));
        QVERIFY(shown(&dialog, "lbl_maxTextWidth"));
        if (storedType == 1) {
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            ZKTest::grabWidget(&dialog, QStringLiteral("zkprojectdlg_width_row"));
        }
        // The width is picked while its row shows; the type is changed last, which may hide the
        // row again.
        width->setCurrentIndex(width->findData(chosenWidth));
        type->setCurrentIndex(type->findData(chosenType));
        QCOMPARE(shown(&dialog, "cmb_maxTextWidth"), chosenType == 1);
        dialog.applyToProject(&project);
        QCOMPARE(project.projectType(), chosenType);
        // Stored in either case.
        QCOMPARE(project.maxTextLineWidth(), chosenWidth);
    }

    void unmatchedTypeAndWidthAreKept()
    {
        ZKProject::Project project;
        fillLocal(project, QString(), QString());
        // Neither 7 nor the default width has a combo entry, so both combos load with no current
        // item.
        project.setProjectType(7, false);
        project.setMaxTextLineWidth(ZKProject::Project::defaultMaxTextLineWidth, false);
        ZKProjectDlg dialog;
        dialog.setProject(nullptr, &project, false);
        QCOMPARE(child<QComboBox>(&dialog, "cmb_projectType")->currentIndex(), -1);
        QCOMPARE(child<QComboBox>(&dialog, "cmb_maxTextWidth")->currentIndex(), -1);
        QVERIFY(!shown(&dialog, "cmb_maxTextWidth"));
        QSignalSpy typeChanged(&project, &ZKProject::Project::projectTypeChanged);
        dialog.applyToProject(&project);
        QCOMPARE(project.projectType(), 7);
        QCOMPARE(project.maxTextLineWidth(), ZKProject::Project::defaultMaxTextLineWidth);
        // projectTypeChanged fires on apply even though the type stayed 7.
        QCOMPARE(typeChanged.count(), 1);

        // An entry the user picks is written.
        child<QComboBox>(&dialog, "cmb_maxTextWidth")->setCurrentIndex(0);
        dialog.applyToProject(&project);
        // Index 0 is the 20-character entry; the type without an entry is still kept.
        QCOMPARE(project.maxTextLineWidth(), 20);
        QCOMPARE(project.projectType(), 7);
    }

    void readOnlyShowsOnlyClose()
    {
        const QString projectFile = touch(scratch(QStringLiteral("ro/p.klpr")));
        const QString video = touch(scratch(QStringLiteral("ro/a.mp4")));
        ZKProject::Project project;
        fillLocal(project, video, projectFile);
        project.setOnlineId(12);
        project.setOwner(ZKProject::Id(QStringLiteral("Bob")));
        ZKProjectDlg dialog;
        // The last argument opens the dialog read-only.
        dialog.setProject(nullptr, &project, true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *box = child<QDialogButtonBox>(&dialog, "buttonBox");
        QStringList visibleButtons;
        // The box may hold hidden buttons, so only visible ones are collected.
        for (QAbstractButton *button : box->buttons()) {
            if (button->isVisible())
                visibleButtons << button->text();
        }
        QCOMPARE(visibleButtons, QStringList{QStringLiteral("Close")});
        QVERIFY(child<QLineEdit>(&dialog, "le_title")->isReadOnly());
        QVERIFY(child<QPlainTextEdit>(&dialog, "pt_desc")->isReadOnly());
        QVERIFY(!child<PWFileInput>(&dialog, "mw_videofile")->isEnabled());
        QVERIFY(!child<QCheckBox>(&dialog, "chb_embedVideo")->isEnabled());
        QVERIFY(!child<QCheckBox>(&dialog, "chb_relativePath")->isEnabled());
        QVERIFY(!child<QToolButton>(&dialog, "btn_setVideoId")->isEnabled());
        ZKTest::grabWidget(&dialog, QStringLiteral("zkprojectdlg_readonly"));

        // Typing changes nothing; Close rejects.
        QTest::keyClicks(child<QLineEdit>(&dialog, "le_title"), QStringLiteral("xyz"));
        QCOMPARE(child<QLineEdit>(&dialog, "le_title")->text(), project.title());
        // Close is the box's Cancel button, so clicking it rejects the dialog.
        QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
    }

    void applyWritesTheFields()
    {
        const QString projectFile = touch(scratch(QStringLiteral("apply/p.klpr")));
        const QString video = touch(scratch(QStringLiteral("apply/a.mp4")));
        ZKProject::Project project;
        fillLocal(project, video, projectFile);
        project.setOnlineId(-1);
        project.setOwner(ZKProject::Id(QStringLiteral("Carol")));
        project.setVideoId(-1);
        ZKProjectDlg dialog;
        dialog.setProject(nullptr, &project, false);
        child<QLineEdit>(&dialog, "le_title")->setText(QStringLiteral("Renamed"));
        child<QPlainTextEdit>(&dialog, "pt_desc")->setPlainText(QStringLiteral("Line one\nLine two"));
        // Checking embed disables the relative box, but setChecked still works on a disabled box,
        // so both flags end up set.
        child<QCheckBox>(&dialog, "chb_embedVideo")->setChecked(true);
        child<QCheckBox>(&dialog, "chb_relativePath")->setChecked(true);
        QSignalSpy typeChanged(&project, &ZKProject::Project::projectTypeChanged);
        QSignalSpy changed(&project, &ZKProject::Project::changed);
        dialog.applyToProject(&project);
        QCOMPARE(project.title(), QStringLiteral("Renamed"));
        QCOMPARE(project.description(), QStringLiteral("Line one\nLine two"));
        // The read-only id is written back unchanged.
        QCOMPARE(project.id().text(), QStringLiteral("5f1e0c7a2b3d4e5f60718293a4b5c6d7"));
        QVERIFY(project.useRelativePath());
        QCOMPARE(project.videoPath(), video);
        // Embedding takes the current video as the embedded path.
        QCOMPARE(project.embeddedVideoPath(), video);
        QCOMPARE(project.videoId(), -1);
        QCOMPARE(project.owner().text(), QStringLiteral("Carol"));
        // The width keeps the 60 that fillLocal stored.
        QCOMPARE(project.maxTextLineWidth(), 60);
        // Both signals fire once; the type one fires even though the type did not change.
        QCOMPARE(typeChanged.count(), 1);
        QCOMPARE(changed.count(), 1);
    }
};

// Creates the application object and runs each private slot as a test, data-driven ones once per
// data row.
QTEST_MAIN(TestZKProjectDlg)
#include "tst_zkprojectdlg.moc"
