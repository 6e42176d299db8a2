/*
 * Shows a colour as the button's style-sheet background and lets a click replace it through the
 * standard colour dialog, emitting changed() only when the colour actually changes.
 */
#include "pwcolorbutton.h"

#include <QColorDialog>

PWColorButton::PWColorButton(QWidget *parent) : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, &PWColorButton::onClicked);
    // A default QColor is invalid, so white always differs from it and sets the first background.
    setColor(Qt::white);
}

void PWColorButton::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    setStyleSheet(QStringLiteral("background-color: ")
                  + QStringLiteral("rgba(%1,%2,%3,%4)")
                        .arg(color.red())
                        .arg(color.green())
                        .arg(color.blue())
                        .arg(color.alpha())
                  + QStringLiteral(";"));
    emit changed();
}

void PWColorButton::onClicked()
{
    const QColor chosen = QColorDialog::getColor(m_color, this);
    // getColor() returns an invalid colour when the dialog is cancelled, which leaves the colour
    // as it was.
    if (chosen.isValid())
        setColor(chosen);
}
