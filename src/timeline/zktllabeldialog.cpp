/*
 * Edits a timeline label's name, colour, key and description. setLabel rebuilds the key list as a
 * blank no-key entry followed by each key character, then loads the label's fields. applyToLabel
 * writes the fields back to a label. The OK button follows the inputs on every edit: it is enabled
 * only with a name and a chosen key.
 */
#include "zktllabeldialog.h"

#include <QPushButton>

#include "ui_zktllabeldialog.h"
#include "zklabel.h"
#include "zkmessagebox.h"

namespace {

const QString noKeyItem = QStringLiteral(" ");

} // namespace

ZKTLLabelDialog::ZKTLLabelDialog(QWidget *parent) : QDialog(parent), m_ui(new Ui::ZKTLLabelDialog)
{
    // The title and button texts are set after setupUi so they replace those from the form.
    m_ui->setupUi(this);
    setWindowTitle(tr("Timeline Label"));
    translateButtonBox(m_ui->buttonBox);

    connect(m_ui->le_name, &QLineEdit::textChanged, this, &ZKTLLabelDialog::updateButtons);
    connect(m_ui->cmb_key, &QComboBox::currentIndexChanged, this, &ZKTLLabelDialog::updateButtons);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Run once here so the OK state matches the fields before any edit.
    updateButtons();
}

ZKTLLabelDialog::~ZKTLLabelDialog()
{
    delete m_ui;
}

void ZKTLLabelDialog::setLabel(const ZKProject::Label *label)
{
    // Clearing first keeps repeated calls from adding the keys twice.
    m_ui->cmb_key->clear();
    m_ui->cmb_key->addItem(noKeyItem);
    const QString keys = ZKProject::labelKeyCharacters();
    for (const QChar key : keys)
        m_ui->cmb_key->addItem(QString(key));

    if (label) {
        m_ui->le_name->setText(label->name());
        m_ui->btn_color->setColor(label->color());
        m_ui->pt_des->setPlainText(label->description());
        // A key that is no item (the null character among them) leaves none current.
        m_ui->cmb_key->setCurrentIndex(
            m_ui->cmb_key->findText(QString(label->key()), Qt::MatchExactly | Qt::MatchCaseSensitive));
    } else {
        // A new label starts on the no-key entry, which leaves OK disabled until a key is picked.
        m_ui->cmb_key->setCurrentIndex(0);
    }
    updateButtons();
}

void ZKTLLabelDialog::applyToLabel(ZKProject::Label *label) const
{
    if (!label)
        return;
    label->setName(m_ui->le_name->text());
    label->setColor(m_ui->btn_color->color());
    const QString key = m_ui->cmb_key->currentText();
    // With no current item the text is empty and the key becomes the null character, while the
    // no-key entry yields a space.
    label->setKey(key.isEmpty() ? QChar() : key.at(0));
    label->setDescription(m_ui->pt_des->toPlainText());
}

QString ZKTLLabelDialog::name() const { return m_ui->le_name->text(); }

bool ZKTLLabelDialog::isInputValid() const
{
    // A name must be present and the blank entry does not count as a key.
    return !m_ui->le_name->text().isEmpty() && m_ui->cmb_key->currentText() != noKeyItem;
}

void ZKTLLabelDialog::updateButtons()
{
    if (QPushButton *ok = m_ui->buttonBox->button(QDialogButtonBox::Ok))
        ok->setEnabled(isInputValid());
}
