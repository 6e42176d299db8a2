/*
 * A row widget for one queue entry, filled by the pending uploads dialog on each refresh. The
 * state decides whether the remove button shows and, in paintEvent(), the fill colour and the
 * frame. The message and the error are kept in members and merged into one label by
 * updateMessage(), so setting either one keeps the other.
 */
#include "zkuploaderdlgentry.h"

#include "ui_zkuploaderdlgentry.h"
#include "zkicons.h"
#include "zkuploader.h"

#include <QPainter>

ZKUploaderDlgEntry::ZKUploaderDlgEntry(QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::ZKUploaderDlgEntry>())
{
    m_ui->setupUi(this);
    // The frame of a processing row covers the outer 4 pixels; 5-pixel margins keep the contents
    // inside it.
    m_ui->verticalLayout->setContentsMargins(5, 5, 5, 5);
    // A long error wraps inside the row: the state and the remove button stay
    // in view beside the title.
    m_ui->la_msg->setWordWrap(true);
    m_ui->btn_remove->setIcon(QIcon(QString::fromLatin1(ZKIcons::cancel)));
    m_ui->btn_remove->setToolTip(tr("Remove"));
    // The click is forwarded as removeClicked(); the dialog finds the row through sender().
    connect(m_ui->btn_remove, &QToolButton::clicked, this, &ZKUploaderDlgEntry::removeClicked);
}

ZKUploaderDlgEntry::~ZKUploaderDlgEntry() = default;

void ZKUploaderDlgEntry::setTitle(const QString &text)
{
    m_ui->la_title->setText(text);
}

void ZKUploaderDlgEntry::setState(int state)
{
    m_state = state;
    m_ui->la_status->setText(ZKUploader::Entry::stateText(state));
    // A failed publish stays in the queue until it is removed here.
    m_ui->btn_remove->setVisible(state == ZKUploader::Pending || state == ZKUploader::Processing
                                 || state == ZKUploader::Error);
    // The fill colour comes from m_state in paintEvent(), so the row is repainted.
    update();
}

void ZKUploaderDlgEntry::setProgress(double value, double minimum, double maximum)
{
    // For example, (0.5, 0, 1) gives a range of 0 to 100 at 50, and (0, 0, 0) gives 0 to 0.
    // Fractions are truncated, so 0.999 shows as 99.
    m_ui->pb_progress->setRange(int(minimum * 100), int(maximum * 100));
    m_ui->pb_progress->setValue(int(value * 100));
}

void ZKUploaderDlgEntry::setProcessing(bool processing)
{
    m_ui->pb_progress->setVisible(processing);
    // This reads m_error from the last setError(); the label's final visibility is set by
    // updateMessage().
    m_ui->la_msg->setVisible(processing || m_error.code != 0);
}

void ZKUploaderDlgEntry::setMessage(const QString &text)
{
    m_message = text;
    updateMessage();
}

void ZKUploaderDlgEntry::setError(const ZK::Error &error)
{
    m_error = error;
    updateMessage();
}

void ZKUploaderDlgEntry::updateMessage()
{
    QString text = m_message;
    // An error code of 0 means no error. A message "Uploading" with an error gives "Uploading", a
    // newline, then "Error:", a newline, a tab and the error text.
    if (m_error.code != 0) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += tr("Error:\n\t") + m_error.toString();
    }
    // Trimming turns a message of only blanks into an empty text, which hides the label.
    text = text.trimmed();
    m_ui->la_msg->setText(text);
    m_ui->la_msg->setVisible(!text.isEmpty());
}

QColor ZKUploaderDlgEntry::stateColor(int state)
{
    // Undefined is yellow, Pending and Processing white, Done green, Error and Canceled red; any
    // other value is white.
    switch (state) {
    case ZKUploader::Undefined:
        return QColor(Qt::yellow);
    case ZKUploader::Pending:
    case ZKUploader::Processing:
        return QColor(Qt::white);
    case ZKUploader::Done:
        return QColor(Qt::green);
    case ZKUploader::Error:
    case ZKUploader::Canceled:
        return QColor(Qt::red);
    default:
        return QColor(Qt::white);
    }
}

void ZKUploaderDlgEntry::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    // lighter(150) brightens the colour by half, so the row fill is a pale tint; white stays
    // white.
    painter.fillRect(rect(), stateColor(m_state).lighter(150));
    if (m_state == ZKUploader::Processing) {
        painter.setPen(QPen(QBrush(Qt::blue), 4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawRect(QRect(QPoint(2, 2), QPoint(width() - 5, height() - 5)));
    } else {
        // A row that is not processing gets a one-pixel grey line along its bottom edge,
        // separating the stacked rows.
        painter.setPen(QPen(Qt::gray));
        painter.drawLine(0, height() - 1, width(), height() - 1);
    }
}
