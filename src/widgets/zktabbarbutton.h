#pragma once

#include <QColor>
#include <QString>
#include <QVariant>
#include <QWidget>

// One painted tab of ZKTabBar: light grey with rounded lower corners, the
// caption elided in the middle, darker while the mouse is over it. The
// selected tab has a thick darker outline and a white line along its top;
// the others a thin outline and a black line. The setters store only: the
// owner repaints.
class ZKTabBarButton : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCornerRadius = 10;
    static constexpr int kTextMargin = 5;
    static constexpr int kHoverDarkerFactor = 110;
    static constexpr int kHoverLighterFactor = 150;
    static constexpr int kSelectedBorderDarkerFactor = 200;

    explicit ZKTabBarButton(QWidget *parent = nullptr);

    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor &color) { m_fillColor = color; }
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color) { m_textColor = color; }
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color) { m_borderColor = color; }

    QString text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    QVariant data() const { return m_data; }
    void setData(const QVariant &data) { m_data = data; }
    bool isHovered() const { return m_hovered; }

    // The part of the outline inside the tab, less the text margins: where
    // the caption is elided to and centred in.
    QRectF textRect() const;

signals:
    void clicked();
    void rightClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Lower edge of the outline: the selected tab reaches further down.
    double outlineBottom() const;

    QColor m_fillColor{Qt::lightGray};
    QColor m_textColor{Qt::black};
    QColor m_borderColor{Qt::darkGray};
    QString m_text{QStringLiteral("Text")};
    bool m_selected = false;
    QVariant m_data;
    bool m_hovered = false;
};
