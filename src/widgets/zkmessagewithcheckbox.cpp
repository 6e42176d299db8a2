#include "zkmessagewithcheckbox.h"

#include "ui_zkmessagewithcheckbox.h"

#include <QKeyEvent>

ZKMessageWithCheckbox::ZKMessageWithCheckbox(QWidget *parent)
    : QDialog(parent), m_ui(new Ui::ZKMessageWithCheckbox)
{
    m_ui->setupUi(this);
    connect(m_ui->pushButton, &QPushButton::clicked, this, &QDialog::accept);
    m_ui->pushButton->setDefault(true);
    // Only a close button in the title bar. The window type stays Dialog, so
    // that with a parent the box is still a window of its own.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
}

ZKMessageWithCheckbox::~ZKMessageWithCheckbox()
{
    delete m_ui;
}

void ZKMessageWithCheckbox::setText(const QString &text)
{
    m_ui->la_text->setText(text);
}

void ZKMessageWithCheckbox::setCheckboxText(const QString &text)
{
    m_ui->checkBox->setText(text);
}

void ZKMessageWithCheckbox::setCheckboxVisible(bool visible)
{
    m_ui->checkBox->setVisible(visible);
}

void ZKMessageWithCheckbox::setPixmap(const QPixmap &pixmap)
{
    m_ui->la_icon->setPixmap(pixmap.scaled(m_ui->la_icon->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

bool ZKMessageWithCheckbox::isChecked() const
{
    return m_ui->checkBox->isChecked();
}

void ZKMessageWithCheckbox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        reject();
    event->accept();
}
