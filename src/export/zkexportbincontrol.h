#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

#include "zknetklid.h"

class QSizeGrip;
class ZKEBVideoPreview;
class ZKExportBin;
class ZKExportBinTreeWidget;
#include "zksession.h"

namespace Ui {
class ZKExportBinControl;
}

// The Multi-Project Workshop window: the entry tree over the workshop model,
// Clear All and Export, and two preview panes that play dropped entries.
// The window grows and shrinks to the left, keeping its right edge.
class ZKExportBinControl : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMinimumWidthWithPreviews = 800;
    static constexpr int kWidthWithoutPreviews = 500;
    static constexpr int kSignalDelayMs = 10;

    explicit ZKExportBinControl(QWidget *parent = nullptr);
    ~ZKExportBinControl() override;

    void setBin(ZKExportBin *bin);
    ZKExportBin *bin() const { return m_bin; }
    void setSession(ZKSession *session);
    ZKSession *session() const { return m_session; }

    ZKExportBinTreeWidget *tree() const;
    ZKEBVideoPreview *preview(int i) const;

signals:
    void exportRequested();
    void closed();
    void shown();
    void openLocalProject(QString path);
    void openOnlineProject(ZKNet::KLID project);

public slots:
    void updateDisplayedData();
    void onExportClicked();
    void onOpenProjectRequested(int index);
    void setPreviewVisible(bool visible);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<ZKExportBin> m_bin;
    QPointer<ZKSession> m_session;
    QSizeGrip *m_sizeGrip = nullptr;
    std::unique_ptr<Ui::ZKExportBinControl> m_ui;
};
