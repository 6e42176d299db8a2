#pragma once

#include <QFont>
#include <QPushButton>

// A push button that holds a font and shows it as "<family> <size>pt"; a
// click opens the font dialog. The held font is separate from the font the
// button itself is drawn with.
class PWFontButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PWFontButton(QWidget *parent = nullptr);

    // Stores the font, shows its text and emits changed().
    void setFont(const QFont &font);
    QFont font() const { return m_font; }

signals:
    void changed();

public slots:
    void onClicked();

private:
    QFont m_font;
};
