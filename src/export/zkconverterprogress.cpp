/*
 * Shows a modal progress strip for a running ZKVideoSplitter. run() connects STOP to the
 * splitter's stop and its finished() to close, then polls progress() every 200 ms while exec()
 * blocks. Both connections are removed afterwards, so a reused dialog or splitter carries no stale
 * links.
 */
#include "zkconverterprogress.h"
#include "ui_zkconverterprogress.h"

#include "zkvideosplitter.h"

ZKConverterProgress::ZKConverterProgress(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::ZKConverterProgress>())
{
    // A window of its own even with a parent: the dialog type stays.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_ui->setupUi(this);
    m_timer.setInterval(200);
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &ZKConverterProgress::onTimer);
}

ZKConverterProgress::~ZKConverterProgress() = default;

void ZKConverterProgress::run(ZKVideoSplitter *splitter)
{
    m_ui->progressBar->setRange(0, 100);
    m_splitter = splitter;
    if (!splitter || !splitter->isRunning())
        return; // nothing would ever close the window
    const QMetaObject::Connection stopConnection =
        connect(m_ui->toolButton, &QToolButton::clicked, splitter, &ZKVideoSplitter::stop);
    const QMetaObject::Connection finishedConnection =
        connect(splitter, &ZKVideoSplitter::finished, this, &QWidget::close);
    // Shows the first value at once instead of after the first 200 ms tick.
    onTimer();
    m_timer.start();
    exec();
    m_timer.stop();
    disconnect(stopConnection);
    disconnect(finishedConnection);
}

void ZKConverterProgress::onTimer()
{
    // The QPointer reads null once the splitter is deleted, and the bar then shows 0; a progress
    // of 0.5 shows as 50.
    m_ui->progressBar->setValue(m_splitter ? int(m_splitter->progress() * 100) : 0);
}
