/*
 * Shows and edits one project's details. setProject fills the fields from a project, or prepares
 * an almost empty form for a new one, and hides the rows that do not apply. The connections made
 * in the constructor keep three things in step with the fields while the user types: the embed
 * checkbox, the relative display of the media path and the OK button. applyToProject writes the
 * fields back into a project, and the caller calls it after the dialog was accepted. Two flags set
 * in setProject, the read-only state and whether the media is an online video, are read by every
 * later update.
 */
#include "zkprojectdlg.h"

#include "ui_zkprojectdlg.h"
#include "zkappinfo.h"
#include "zkmessagebox.h"
#include "zkonlinevideosdlg.h"
#include "zkproject.h"
#include "zksession.h"
#include "zktempfiles.h"

#include <QPushButton>
#include <QToolButton>

namespace {

// These values are stored as the item data of the type combo, and setProject looks them up with
// the project's projectType(); only the second value shows the width row.
constexpr int regularProject = 0;
constexpr int conversationAnalysisProject = 1;

// Whether the text is a decimal integer other than -1: the online id of a
// project of the service ("not set" for a local one).
bool isOnlineProjectId(const QString &text)
{
    // Examples: "42" gives true, "-1" gives false, and "not set" fails to parse and gives false.
    bool ok = false;
    const qint64 id = text.toLongLong(&ok, 10);
    return ok && id != -1;
}

} // namespace

ZKProjectDlg::ZKProjectDlg(QWidget *parent) : QDialog(parent), m_ui(new Ui::ZKProjectDlg)
{
    m_ui->setupUi(this);
    translateButtonBox(m_ui->buttonBox);

    // The online-video row belongs to choosing an online video; it is not shown.
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Both slots run on each filename change: the first re-checks whether the file can be
    // embedded, the second may clear the online video id.
    connect(m_ui->mw_videofile, &PWFileInput::filenameChanged, this, &ZKProjectDlg::updateEmbedChb);
    connect(m_ui->mw_videofile, &PWFileInput::filenameChanged, this, &ZKProjectDlg::onLocalVideoPathChanged);
    connect(m_ui->le_title, &QLineEdit::textChanged, this, &ZKProjectDlg::updateButtons);
    connect(m_ui->chb_embedVideo, &QCheckBox::toggled, this, &ZKProjectDlg::updateButtons);
    connect(m_ui->chb_relativePath, &QCheckBox::toggled, this, &ZKProjectDlg::onRelPathToggled);
    // Before the entries exist, so that the first one already arranges the width row.
    connect(m_ui->cmb_projectType, &QComboBox::currentIndexChanged, this, &ZKProjectDlg::onProjectTypeComboChanged);
    // The button is hidden below, so this connection only acts if the button is shown again.
    connect(m_ui->btn_setVideoId, &QToolButton::clicked, this, &ZKProjectDlg::onSetVideoIdClicked);

    m_ui->mw_videofile->mode = PWFileInput::OpenMode;
    // The filter has three choices in this order: video, audio, then all files, joined by ";;".
    m_ui->mw_videofile->filter = tr("Video files") + QStringLiteral(" (%1);;").arg(filterPatterns(videoExtensions()))
                                 + tr("Audio files") + QStringLiteral(" (%1);;").arg(filterPatterns(audioExtensions()))
                                 + tr("All files") + QStringLiteral(" (*.*)");

    m_ui->cmb_projectType->addItem(tr("Regular Project"), regularProject);
    m_ui->cmb_projectType->addItem(tr("Conversation Analysis Project"), conversationAnalysisProject);
    // This adds seven entries, 20, 30, ... 80 characters, each carrying its width as item data for
    // findData and currentData.
    for (int width = 20; width <= 80; width += 10)
        m_ui->cmb_maxTextWidth->addItem(tr("%1 characters").arg(width), width);
    // This selects the last entry, 80 characters, which a new project keeps because setProject
    // selects nothing else for it.
    m_ui->cmb_maxTextWidth->setCurrentIndex(m_ui->cmb_maxTextWidth->count() - 1);

    m_ui->lbl_videoid->hide();
    m_ui->le_onlinevideoid->hide();
    m_ui->btn_setVideoId->hide();
}

ZKProjectDlg::~ZKProjectDlg()
{
    delete m_ui;
}

void ZKProjectDlg::setProject(ZKSession *session, const ZKProject::Project *project, bool readOnly)
{
    m_session = session;
    m_readOnly = readOnly;
    // A project with a video id has an online video as its media, which locks the local file
    // controls below.
    m_hasOnlineVideo = project && project->videoId() != -1;

    // The base directory is the project file's, so that a relative media path is shown and
    // resolved next to it.
    if (project)
        m_ui->mw_videofile->setBaseDirFromFile(project->state()->projectFilePath());
    // This is tested separately from isValid, so the owner and online id rows also follow it for a
    // project that is not valid.
    const bool online = project && project->onlineId() != -1;

    if (project && project->isValid()) {
        setWindowTitle(tr("Project Details"));
        // A type or width that no entry has shows none and is kept (applyToProject).
        m_ui->cmb_projectType->setCurrentIndex(m_ui->cmb_projectType->findData(project->projectType()));
        m_ui->cmb_maxTextWidth->setCurrentIndex(m_ui->cmb_maxTextWidth->findData(project->maxTextLineWidth()));
        m_ui->le_owner->setText(project->owner().toString());
        m_ui->le_title->setText(project->title());
        m_ui->le_uuid->setText(project->id().text());
        m_ui->pt_desc->setPlainText(project->description());
        m_ui->mw_videofile->setFilename(project->videoPath());
        m_ui->le_onlineprjid->setText(project->onlineId() == -1 ? tr("not set") : QString::number(project->onlineId()));

        m_ui->chb_relativePath->setChecked(project->useRelativePath());
        // With an online video the local path settings do not apply, and only the online id field
        // stays editable.
        m_ui->mw_videofile->setEnabled(!m_hasOnlineVideo);
        m_ui->chb_embedVideo->setEnabled(!m_hasOnlineVideo);
        m_ui->chb_relativePath->setEnabled(!m_hasOnlineVideo);
        m_ui->le_onlineprjid->setEnabled(m_hasOnlineVideo);
        // A project without media has nothing embedded.
        m_ui->chb_embedVideo->setChecked(!project->videoPath().isEmpty()
                                         && project->videoPath() == project->embeddedVideoPath());
    } else {
        // A new project is asked only for its title. The hidden uuid field still gets a freshly
        // created id, which applyToProject writes into the project.
        setWindowTitle(tr("New project"));
        m_ui->lbl_projectType->hide();
        m_ui->cmb_projectType->hide();
        m_ui->le_title->clear();
        m_ui->le_uuid->setText(ZKProject::createId().text());
        m_ui->lbl_desc->hide();
        m_ui->pt_desc->hide();
        m_ui->lbl_uuid->hide();
        m_ui->le_uuid->hide();
        m_ui->lbl_video->hide();
        m_ui->mw_videofile->hide();
        m_ui->lbl_videoid->hide();
        m_ui->le_onlinevideoid->hide();
        m_ui->btn_setVideoId->hide();
        m_ui->pt_desc->clear();
        m_ui->mw_videofile->setFilename(QString());
        m_ui->chb_relativePath->hide();
        m_ui->chb_embedVideo->hide();
        // Relative paths are the default for a new project, even though the checkbox is hidden.
        m_ui->chb_relativePath->setChecked(true);
    }

    m_ui->lbl_owner->setVisible(online);
    m_ui->le_owner->setVisible(online);
    m_ui->lbl_onlineId->setVisible(online);
    m_ui->le_onlineprjid->setVisible(online);

    // Read-only goes on top of the settings made above: every editing control is disabled and the
    // Cancel button becomes Close.
    if (readOnly) {
        m_ui->buttonBox->button(QDialogButtonBox::Ok)->hide();
        m_ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Close"));
        m_ui->mw_videofile->setEnabled(false);
        m_ui->chb_embedVideo->setEnabled(false);
        m_ui->btn_setVideoId->setEnabled(false);
        m_ui->chb_relativePath->setEnabled(false);
        m_ui->le_title->setReadOnly(true);
        m_ui->pt_desc->setReadOnly(true);
    }

    // The size is adjusted after the rows were hidden or shown, so the dialog shrinks to what is
    // visible.
    adjustSize();
    // updateEmbedChb and updateButtons recompute the enabled states from the filled fields, so
    // they replace the plain enables set above.
    updateEmbedChb();
    updateButtons();
}

void ZKProjectDlg::applyToProject(ZKProject::Project *project) const
{
    if (!project)
        return;
    // No entry selected (the project's value matched none): the value stays.
    if (m_ui->cmb_projectType->currentIndex() >= 0)
        project->setProjectType(m_ui->cmb_projectType->currentData().toInt(), false);
    if (m_ui->cmb_maxTextWidth->currentIndex() >= 0)
        project->setMaxTextLineWidth(m_ui->cmb_maxTextWidth->currentData().toInt(), false);
    // This is emitted even when neither the type nor the width changed, or when both combos had no
    // entry selected.
    emit project->projectTypeChanged();

    // The id is taken from the uuid field, so a new project receives the id created in setProject.
    project->setId(ZKProject::Id(m_ui->le_uuid->text()));
    project->setDescription(m_ui->pt_desc->toPlainText(), false);
    project->setUseRelativePath(m_ui->chb_relativePath->isChecked());
    const QString videoPath = m_ui->mw_videofile->filename();
    project->setVideoPath(videoPath, false);
    // When the box is unchecked the embedded path is left as it was.
    if (m_ui->chb_embedVideo->isChecked())
        project->setEmbeddedVideoPath(videoPath);
    // The video id is written only when the field parses as an integer; an empty field, as for a
    // new project, leaves the project's id unchanged.
    bool isNumber = false;
    const int videoId = m_ui->le_onlinevideoid->text().toInt(&isNumber, 10);
    if (isNumber)
        project->setVideoId(videoId, false);
    project->setTitle(m_ui->le_title->text(), false);
    emit project->changed();
}

void ZKProjectDlg::updateButtons()
{
    // Only a non-blank title enables OK: "  " gives a disabled button, " A " an enabled one.
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!m_ui->le_title->text().trimmed().isEmpty());
    // While embedding is checked the relative choice has no effect on the display
    // (updateRelativeMode), so it cannot be changed.
    m_ui->chb_relativePath->setEnabled(!m_hasOnlineVideo && !m_readOnly && !m_ui->chb_embedVideo->isChecked());
}

void ZKProjectDlg::updateEmbedChb()
{
    const QString name = m_ui->mw_videofile->filename();
    // An online project cannot embed its media, nor can a project whose media
    // is an online video or that is only shown.
    m_ui->chb_embedVideo->setEnabled(!name.isEmpty() && !isTempFile(name)
                                     && !isOnlineProjectId(m_ui->le_onlineprjid->text()) && !m_hasOnlineVideo
                                     && !m_readOnly);
    updateRelativeMode();
}

void ZKProjectDlg::onRelPathToggled()
{
    updateRelativeMode();
}

void ZKProjectDlg::updateRelativeMode()
{
    // The path is shown relative only when "relative" is checked and the media is not embedded.
    m_ui->mw_videofile->setRelativeMode(m_ui->chb_relativePath->isChecked() && !m_ui->chb_embedVideo->isChecked());
}

void ZKProjectDlg::onLocalVideoPathChanged()
{
    bool isNumber = false;
    // This only tests whether the online project id field holds a number; the parsed value is
    // discarded.
    m_ui->le_onlineprjid->text().toLongLong(&isNumber, 10);
    // Choosing a local file drops the online video id unless the field parses, so "not set"
    // together with a new file clears it.
    if (!m_ui->mw_videofile->filename().isEmpty() && !isNumber)
        m_ui->le_onlinevideoid->clear();
}

void ZKProjectDlg::onSetVideoIdClicked()
{
    if (!m_session)
        return;
    // Without a session id the user is asked to log in first; if the login fails, nothing changes.
    if (m_session->sessionId().isEmpty() && !m_session->login(true))
        return;
    ZKOnlineVideosDlg dialog(this);
    if (!dialog.showDialog(m_session))
        return;
    const int videoId = dialog.selectedVideoId();
    // An id of -1 means no video was chosen, and then the fields stay as they are.
    if (videoId == -1)
        return;
    // The local file is cleared so that the online video becomes the project's only media.
    m_ui->mw_videofile->setFilename(QString());
    m_ui->le_onlinevideoid->setText(QString::number(videoId));
}

void ZKProjectDlg::onProjectTypeComboChanged()
{
    const QVariant type = m_ui->cmb_projectType->currentData();
    // With no entry selected, currentData is invalid, and the width row is hidden just as for a
    // regular project.
    const bool conversationAnalysis = type.isValid() && type.toInt() == conversationAnalysisProject;
    m_ui->lbl_maxTextWidth->setVisible(conversationAnalysis);
    m_ui->cmb_maxTextWidth->setVisible(conversationAnalysis);
}
