#pragma once

#include "zkexportbin.h"
#include "zkexportbinparser.h"
#include "zkvideosplitter.h"

#include <QWidget>

#include <memory>

class ZKSession;

namespace Ui {
class ZKExportBinExporter;
}

// The window that exports a Multi-Project Workshop as one WebM video. It works
// on a private copy of the workshop taken when it opens and lists it
// read-only; the user picks the output file, the picture size and the
// per-clip caption. The window is application-modal while the options are
// chosen and the projects, media files and clips are gathered; once the
// encoding runs it is a normal window and the user may go on working.
// Closing it during the encoding (after a question) stops the export.
class ZKExportBinExporter : public QWidget
{
    Q_OBJECT

public:
    explicit ZKExportBinExporter(QWidget *parent = nullptr);
    // Kills a running encoding and removes its files, then frees the loaded
    // projects and the temporary media copies.
    ~ZKExportBinExporter() override;

    // Takes a copy of the workshop, shows the window application-modal and
    // asks for the output file at once. Always true.
    bool showFor(ZKExportBin *bin, ZKSession *session);

    bool isRunning() const { return m_running; }
    // Whether the window is still in its application-modal phase.
    bool isInModalPhase() const { return m_modalPhase; }
    ZKExportBin *exportBin() { return &m_bin; }
    ZKExportBinParser *parser() { return &m_parser; }
    ZKVideoSplitter *splitter() { return &m_splitter; }

signals:
    // The window left its application-modal phase: the encoding started, or
    // the window closed while still modal.
    void modalPhaseFinished();
    // The window was closed; the opener disposes of the exporter.
    void closed();

public slots:
    void onExportClicked();
    void updateButtons();
    void onSplitterProgressChanged();
    void onSplitterFinished();
    void onCancelClicked();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Shows the window again without modality (a visible window keeps the
    // modality it was shown with) and reports the end of the modal phase.
    void leaveModalPhase();

    // Destroyed in reverse order: the splitter first, then the parser, then
    // the copy of the workshop.
    ZKExportBin m_bin;
    ZKExportBinParser m_parser;
    ZKVideoSplitter m_splitter;
    ZKSession *m_session = nullptr;
    bool m_running = false;
    bool m_modalPhase = false;
    // The parser's steps run (in nested event loops when online); a close
    // asked for meanwhile waits for their end.
    bool m_gathering = false;
    bool m_closeAfterGathering = false;
    std::unique_ptr<Ui::ZKExportBinExporter> m_ui;
};
