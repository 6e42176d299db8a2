/*
 * Sets up the dialog form and makes Close reject it; setText() and label() reach the one label
 * that holds the text.
 */
#include "pwmodallabel.h"

#include "ui_pwmodallabel.h"

PWModalLabel::PWModalLabel(QWidget *parent) : QDialog(parent), m_ui(new Ui::PWModalLabel)
{
    m_ui->setupUi(this);
    connect(m_ui->btn_close, &QPushButton::clicked, this, &QDialog::reject);
}

PWModalLabel::~PWModalLabel()
{
    delete m_ui;
}

void PWModalLabel::setText(const QString &text)
{
    m_ui->label->setText(text);
}

QLabel *PWModalLabel::label() const
{
    return m_ui->label;
}
