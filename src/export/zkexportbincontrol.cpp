/*
 * Wires the workshop window to a workshop model, a session and the two preview panes of its form.
 * setBin moves its connections from the old model to the new one, so changed() refreshes the
 * Export and Clear All buttons and Clear All empties the model. setSession and setPreviewVisible
 * pass the session on to both panes. shown and closed are emitted a short timer after their
 * events. An open request from the tree becomes a local or an online open signal, depending on
 * what the entry records.
 */
#include "zkexportbincontrol.h"
#include "ui_zkexportbincontrol.h"

#include <QHeaderView>
#include <QSizeGrip>
#include <QTimer>

#include "zkebvideopreview.h"
#include "zkexportbin.h"
#include "zkexportbintreewidget.h"
#include "zkvideoplayer.h"

ZKExportBinControl::ZKExportBinControl(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::ZKExportBinControl>())
{
    m_ui->setupUi(this);
    // Created in code and kept in the bottom-left corner by resizeEvent.
    m_sizeGrip = new QSizeGrip(this);
    m_sizeGrip->setFixedSize(10, 10);

    // Sets the widths and the checkbox before any session is set.
    setPreviewVisible(true);
    setMouseTracking(true);
    setWindowTitle(tr("Multi-Project Workshop"));

    connect(m_ui->btn_export, &QPushButton::clicked, this, &ZKExportBinControl::onExportClicked);
    connect(m_ui->chb_previews, &QCheckBox::toggled, this, &ZKExportBinControl::setPreviewVisible);
    connect(m_ui->tw_entries, &ZKExportBinTreeWidget::openRequested, this,
            &ZKExportBinControl::onOpenProjectRequested);

    // With both hidden, previews stay on and cannot be switched off from the window.
    m_ui->btn_preview->hide();
    m_ui->chb_previews->hide();
}

ZKExportBinControl::~ZKExportBinControl() = default;

ZKExportBinTreeWidget *ZKExportBinControl::tree() const { return m_ui->tw_entries; }

ZKEBVideoPreview *ZKExportBinControl::preview(int i) const { return i == 0 ? m_ui->widget : m_ui->widget_2; }

void ZKExportBinControl::setBin(ZKExportBin *bin)
{
    // Without this, Clear All would empty the old model too and its changes would still refresh
    // this window.
    if (m_bin) {
        disconnect(m_bin, nullptr, this, nullptr);
        disconnect(m_ui->btn_clear, nullptr, m_bin, nullptr);
    }
    m_bin = bin;
    if (m_bin) {
        connect(m_bin, &ZKExportBin::changed, this, &ZKExportBinControl::updateDisplayedData);
        connect(m_ui->btn_clear, &QPushButton::clicked, m_bin, &ZKExportBin::clear);
        // No changed() has come from the new model yet.
        updateDisplayedData();
    }
    m_ui->tw_entries->setBin(bin);
}

void ZKExportBinControl::setSession(ZKSession *session)
{
    m_session = session;
    m_ui->widget->setSession(session);
    m_ui->widget_2->setSession(session);
}

void ZKExportBinControl::updateDisplayedData()
{
    // Brings the shown window to the front whenever its model changes.
    if (isVisible())
        raise();
    const bool hasEntries = m_bin && m_bin->count() > 0;
    m_ui->btn_export->setEnabled(hasEntries);
    m_ui->btn_clear->setEnabled(hasEntries);
}

void ZKExportBinControl::onExportClicked() { emit exportRequested(); }

void ZKExportBinControl::onOpenProjectRequested(int index)
{
    const ZKExportBinEntry *entry = m_bin ? m_bin->entryAt(index) : nullptr;
    if (!entry)
        return;
    // A local file wins; an online project needs an object id other than -1, and an entry with
    // neither is ignored.
    if (!entry->prjFile.isEmpty())
        emit openLocalProject(entry->prjFile);
    else if (entry->prjOid != -1)
        emit openOnlineProject(ZKNet::KLID(entry->prjOid, entry->prjUuid));
}

void ZKExportBinControl::setPreviewVisible(bool visible)
{
    // Keeps half-laid-out frames from being painted while panes, spacer and width change.
    setUpdatesEnabled(false);
    for (ZKEBVideoPreview *pane : {m_ui->widget, m_ui->widget_2}) {
        pane->setSession(m_session);
        pane->setVisible(visible);
    }
    // The gap between the panes goes with them, so no empty strip is left.
    m_ui->verticalSpacer->changeSize(visible ? 20 : 0, visible ? 4 : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_ui->verticalLayout_2->invalidate();
    // Right edge taken before the width changes. With x at 500 and a width of 800, the right edge
    // is 1299; shrinking to 500 puts it at 999, so the window moves 300 to the right.
    const int rightEdge = geometry().right();
    if (visible) {
        setMinimumWidth(kMinimumWidthWithPreviews);
        setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        for (ZKEBVideoPreview *pane : {m_ui->widget, m_ui->widget_2})
            pane->player()->stop();
        setFixedWidth(kWidthWithoutPreviews);
    }
    move(pos().x() + rightEdge - geometry().right(), pos().y());
    // Keeps the checkbox's toggled from calling this slot again.
    const QSignalBlocker block(m_ui->chb_previews);
    m_ui->chb_previews->setChecked(visible);
    setUpdatesEnabled(true);
}

void ZKExportBinControl::closeEvent(QCloseEvent *event)
{
    // Paused rather than stopped, so the panes keep their media.
    for (ZKEBVideoPreview *pane : {m_ui->widget, m_ui->widget_2})
        pane->player()->setPaused(true);
    // The delay lets the close event finish before listeners react.
    QTimer::singleShot(kSignalDelayMs, this, &ZKExportBinControl::closed);
    QDialog::closeEvent(event);
}

void ZKExportBinControl::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    QTimer::singleShot(kSignalDelayMs, this, &ZKExportBinControl::shown);
    // Fits the columns again on each showing.
    for (int column = 0; column < m_ui->tw_entries->columnCount(); ++column)
        m_ui->tw_entries->resizeColumnToContents(column);
}

void ZKExportBinControl::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    QHeaderView *header = m_ui->tw_entries->header();
    // Turning stretch off and on makes the header stretch its last section to the new width.
    header->setStretchLastSection(false);
    header->setStretchLastSection(true);
    m_sizeGrip->move(2, height() - m_sizeGrip->height() - 2);
}
