#include "keaboutdialog.h"

#include "pwffmpegwrapper.h"
#include "pwmodallabel.h"
#include "ui_keaboutdialog.h"
#include "zkappinfo.h"
#include "zkutils.h"

#include <QApplication>
#include <QLabel>

namespace {

// When this file was compiled, as the compiler writes it ("Mar 14 2025 09:26:53").
const char compiledOn[] = __DATE__ " " __TIME__;

} // namespace

KEAboutDialog::KEAboutDialog(QWidget *parent) : QDialog(parent), m_ui(new Ui::KEAboutDialog)
{
    m_ui->setupUi(this);
    setWindowTitle(tr("About"));
    // The logo keeps its proportions inside the logo place.
    const QPixmap logo = appLogoPixmap();
    if (!logo.isNull())
        m_ui->label_2->setPixmap(logo.scaled(m_ui->label_2->maximumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_ui->la_version->setText(versionText(QCoreApplication::applicationVersion(), buildNumber()));
    m_ui->la_details->setText(detailsText(QString::fromLatin1(compiledOn), revisionId()));

    connect(m_ui->btn_close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_ui->btn_qt, &QPushButton::clicked, qApp, &QApplication::aboutQt);
    connect(m_ui->btn_aboutffmpeg, &QPushButton::clicked, this, &KEAboutDialog::aboutFFmpeg);
    // Never less than what the texts need, so that the buttons keep their
    // margin to the bottom edge with any font.
    m_ui->verticalLayout_2->setContentsMargins(9, 9, 9, 9);
    setFixedHeight(qMax(230, minimumSizeHint().height()));
}

KEAboutDialog::~KEAboutDialog()
{
    delete m_ui;
}

QString KEAboutDialog::versionText(const QString &version, int buildNumber)
{
    QString text = tr("Version") + QStringLiteral(": ") + version;
    if (buildNumber > 0)
        text += tr("    Build number: ") + QString::number(buildNumber);
    return text;
}

QString KEAboutDialog::detailsText(const QString &compiledOn, const QString &revision)
{
    QString shownRevision = revision.trimmed();
    if (shownRevision.isEmpty())
        shownRevision = tr("(not specified)", "Shown when program version is not specified");
    return tr("Compiled on:") + QStringLiteral("\n\t") + compiledOn + QStringLiteral("\n") + tr("Revision:")
           + QStringLiteral("\n\t") + shownRevision;
}

void KEAboutDialog::aboutFFmpeg()
{
    PWFFmpegWrapper ffmpeg;
    ffmpeg.setProgramPath(ffmpegPath());
    const QString info = ffmpeg.info();

    PWModalLabel window(this);
    // Program output, never markup.
    window.label()->setTextFormat(Qt::PlainText);
    window.setText(info);
    QFont font = this->font();
    font.setFamily(QStringLiteral("Courier New"));
    // Where that family is missing, a monospace face of the system.
    font.setStyleHint(QFont::TypeWriter);
    window.label()->setFont(font);
    window.setWindowTitle(tr("About FFmpeg"));
    window.exec();
}
