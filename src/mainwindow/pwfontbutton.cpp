/*
 * Holds the chosen font in m_font and shows it in the button text; a click opens the modal font
 * dialog and keeps the pick only if the user accepts.
 */
#include "pwfontbutton.h"

#include <QFontDialog>

PWFontButton::PWFontButton(QWidget *parent) : QPushButton(parent)
{
    // Runs the default font through setFont so the text is filled in from the start; the changed()
    // emitted here has no receivers connected yet.
    setFont(QFont());
    connect(this, &QPushButton::clicked, this, &PWFontButton::onClicked);
}

void PWFontButton::setFont(const QFont &font)
{
    m_font = font;
    setText(QStringLiteral("%1 %2pt").arg(font.family()).arg(font.pointSize()));
    emit changed();
}

void PWFontButton::onClicked()
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, m_font, nullptr);
    if (ok)
        setFont(chosen);
}
