#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QRect>
#include <QWidget>

#include <memory>

namespace Ui {
class ZKDrawControl;
}

// Drawing tools shown under the video: clear-frame and clear-all buttons, the
// 16 drawing colours plus a transparent (erasing) cell, and three brush sizes.
// Holds whether drawing is enabled.
class ZKDrawControl : public QWidget
{
    Q_OBJECT

public:
    explicit ZKDrawControl(QWidget *parent = nullptr);
    ~ZKDrawControl() override;

    bool isDrawingEnabled() const;
    void setDrawingEnabled(bool enabled);

    // Palette index of the selected colour; 0 is the transparent cell.
    int currentColor() const { return m_currentColor; }
    // The brush size at the selected index, 1 when the index is outside the list.
    int currentBrushSize() const;

signals:
    void clearCurrentFrame();
    void clearCurrentFramePressed();
    void clearCurrentFrameReleased();
    void clearAll();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int unit() const;
    QRect paletteArea() const;
    QRect colorCell(int index) const;
    QRect transparentCell() const;
    QRect sizesArea() const;
    QRect sizeCell(int index) const;

    int m_currentColor = 1;
    QMap<quint8, QColor> m_palette;
    QList<int> m_brushSizes;
    int m_selectedSize = 0;
    std::unique_ptr<Ui::ZKDrawControl> m_ui;
};
