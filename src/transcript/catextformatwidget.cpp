/*
 * Builds the floating format bar. Changes of a checkable underline toggle are re-emitted as
 * underline(bool), and each of three character buttons emits its own first character through
 * insertCharacter. The bar paints its own translucent dark background with a grey frame.
 */
#include "catextformatwidget.h"

#include "ui_catextformatwidget.h"

#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

QFont buttonFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(11);
    return font;
}

} // namespace

CATextFormatWidget::CATextFormatWidget(QWidget *parent) : QWidget(parent), ui(new Ui::CATextFormatWidget)
{
    ui->setupUi(this);
    ui->toolButton->setCheckable(true);
    connect(ui->toolButton, &QToolButton::toggled, this, &CATextFormatWidget::underline);
    // The text of each of these buttons is the symbol it inserts.
    for (QToolButton *button : {ui->toolButton_2, ui->toolButton_4, ui->toolButton_3}) {
        connect(button, &QToolButton::clicked, this, &CATextFormatWidget::onCharacterButtonClicked);
        button->setFont(buttonFont());
    }
    QFont toggleFont = buttonFont();
    toggleFont.setBold(true);
    toggleFont.setUnderline(true);
    ui->toolButton->setFont(toggleFont);
}

CATextFormatWidget::~CATextFormatWidget()
{
    delete ui;
}

void CATextFormatWidget::setUnderlineChecked(bool checked)
{
    // Blocked so that a state set from the editor's selection does not echo back as a format
    // change.
    const QSignalBlocker blocker(ui->toolButton);
    ui->toolButton->setChecked(checked);
}

bool CATextFormatWidget::isUnderlineChecked() const
{
    return ui->toolButton->isChecked();
}

void CATextFormatWidget::onCharacterButtonClicked()
{
    const auto *button = qobject_cast<const QToolButton *>(sender());
    // Only the first character is sent; a button without text emits nothing.
    if (button && !button->text().isEmpty())
        emit insertCharacter(button->text().at(0));
}

void CATextFormatWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 200));
    painter.setPen(Qt::gray);
    // The -1 adjustment keeps the right and bottom edges of the frame inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
