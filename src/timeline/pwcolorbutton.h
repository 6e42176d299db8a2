#pragma once

#include <QColor>
#include <QPushButton>

// A text-less push button showing a colour as its background; a click opens the
// colour dialog.
class PWColorButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PWColorButton(QWidget *parent = nullptr);

    // Nothing when the colour equals the current one; otherwise stores it,
    // repaints the background and emits changed().
    void setColor(const QColor &color);
    QColor color() const { return m_color; }

signals:
    void changed();

public slots:
    void onClicked();

private:
    QColor m_color;
};
