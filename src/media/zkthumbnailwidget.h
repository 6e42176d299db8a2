#pragma once

#include <QImage>
#include <QWidget>

// Shows one picture scaled into the whole widget.
class ZKThumbnailWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZKThumbnailWidget(QWidget *parent = nullptr);

    // Stores the picture without repainting; the caller repaints.
    void setImage(const QImage &image);
    QImage image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};
