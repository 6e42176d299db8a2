/*
 * Works out the toolbar's layout from one scaled unit and paints it: a strip of colour cells, a
 * transparent cell and brush-size cells. It also turns mouse presses into a colour or brush-size
 * choice. paintEvent and mousePressEvent both use the same geometry helpers, so the cells drawn
 * and the cells hit stay aligned. The hidden check box holds the enabled flag.
 */
#include "zkdrawcontrol.h"
#include "ui_zkdrawcontrol.h"

#include "zkappinfo.h"
#include "zkdrawingpalette.h"
#include "zkimagetint.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Marks the selected cell with a black dot in a white outline, radius 4 pixels at any scale.
void markCell(QPainter &painter, const QRect &cell)
{
    painter.setPen(QPen(Qt::white));
    painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
    painter.drawEllipse(QRectF(cell).center(), 4.0, 4.0);
}

} // namespace

ZKDrawControl::ZKDrawControl(QWidget *parent) : QWidget(parent), m_ui(std::make_unique<Ui::ZKDrawControl>())
{
    m_ui->setupUi(this);

    const int iconSide = int(uiScale() * 24);
    const QSize iconSize(iconSide, iconSide);
    m_ui->btn_clear1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_ui->btn_clear1->setIconSize(iconSize);
    m_ui->btn_clear1->setIcon(
        QIcon(tintedPixmap(QStringLiteral(":/material_icons/ic_crop_square_black_48dp.png"), Qt::white, QSize(-1, -1))));
    m_ui->btn_clear1->setToolTip(tr("Clear Current Frame"));
    m_ui->btn_clearAll->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_ui->btn_clearAll->setIconSize(iconSize);
    m_ui->btn_clearAll->setIcon(
        QIcon(tintedPixmap(QStringLiteral(":/material_icons/ic_clear_black_48dp.png"), Qt::red, QSize(-1, -1))));
    m_ui->btn_clearAll->setToolTip(tr("Clear Complete Drawing"));

    // A click on the single-frame button emits clearCurrentFrame as well as the pressed and
    // released signals, and Qt emits released before clicked.
    connect(m_ui->btn_clear1, &QToolButton::clicked, this, &ZKDrawControl::clearCurrentFrame);
    connect(m_ui->btn_clearAll, &QToolButton::clicked, this, &ZKDrawControl::clearAll);
    connect(m_ui->btn_clear1, &QToolButton::pressed, this, &ZKDrawControl::clearCurrentFramePressed);
    connect(m_ui->btn_clear1, &QToolButton::released, this, &ZKDrawControl::clearCurrentFrameReleased);

    m_palette = standardDrawingPalette();
    m_brushSizes = {2, 4, 10};
    m_currentColor = 1;
    m_selectedSize = 0;

    // Hidden but checked, so drawing starts enabled and paletteArea starts one unit from the left.
    m_ui->checkBox->hide();
    m_ui->checkBox->setChecked(true);
}

ZKDrawControl::~ZKDrawControl() = default;

bool ZKDrawControl::isDrawingEnabled() const
{
    return m_ui->checkBox->isChecked();
}

void ZKDrawControl::setDrawingEnabled(bool enabled)
{
    m_ui->checkBox->setChecked(enabled);
}

int ZKDrawControl::currentBrushSize() const
{
    if (m_selectedSize < 0 || m_selectedSize >= m_brushSizes.size())
        return 1;
    return m_brushSizes.at(m_selectedSize);
}

int ZKDrawControl::unit() const
{
    return int(uiScale() * 15);
}

QRect ZKDrawControl::paletteArea() const
{
    const int u = unit();
    const int left = m_ui->checkBox->isVisible() ? m_ui->checkBox->geometry().right() + 1 + u : u;
    // With unit 15 and the box hidden the area is at x 15 and 135 wide (eight colour columns plus
    // the transparent column), 30 high and centred vertically.
    return QRect(left, (height() - 2 * u) / 2, 9 * u, 2 * u);
}

QRect ZKDrawControl::colorCell(int index) const
{
    const int u = unit();
    const QRect area = paletteArea();
    return QRect(area.left() + (index % 8) * u, area.top() + (index / 8) * u, u, u);
}

QRect ZKDrawControl::transparentCell() const
{
    const int u = unit();
    const QRect area = paletteArea();
    const int edge = area.left() + area.width();
    // Spans the full height of the ninth column but is only u-2 wide, flush with its right edge:
    // with u 15 that is x 137 to 149.
    return QRect(QPoint(edge - (u - 2), area.top()), QPoint(edge - 1, area.bottom()));
}

QRect ZKDrawControl::sizesArea() const
{
    const int u = unit();
    const int b = int(u * 1.5);
    const QRect area = paletteArea();
    // With u 15, b is 22 and the area starts one unit after the palette at x 165, 66 wide and
    // centred on the palette's 30-pixel height.
    return QRect(area.left() + area.width() + u, area.top() + (2 * u - b) / 2, 3 * b, b);
}

QRect ZKDrawControl::sizeCell(int index) const
{
    const QRect area = sizesArea();
    const int b = area.height();
    return QRect(area.left() + index * b, area.top(), b, b);
}

void ZKDrawControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(70, 70, 70));
    painter.setRenderHint(QPainter::Antialiasing, true);

    int index = 0;
    // QMap iterates by ascending key, the same order keys() gives mousePressEvent, so cell n shows
    // and selects the same colour.
    for (auto it = m_palette.cbegin(); it != m_palette.cend() && index < 16; ++it, ++index) {
        const QRect cell = colorCell(index);
        painter.fillRect(cell, it.value());
        if (it.key() == m_currentColor)
            markCell(painter, cell);
    }

    // The transparent cell shows a light checkerboard, the common sign of "no colour".
    const QRect transparent = transparentCell();
    painter.save();
    painter.setClipRect(transparent);
    painter.fillRect(transparent, QColor(255, 255, 255));
    // With u 15 the squares are 3 pixels, and those whose column plus row is odd turn grey. The
    // clip keeps partial squares inside the cell, and restore drops it before the frame is drawn.
    const int square = qMax(2, unit() / 4);
    for (int y = transparent.top(); y <= transparent.bottom(); y += square)
        for (int x = transparent.left(); x <= transparent.right(); x += square)
            if (((x - transparent.left()) / square + (y - transparent.top()) / square) % 2 == 1)
                painter.fillRect(QRect(x, y, square, square), QColor(204, 204, 204));
    painter.restore();
    painter.setPen(QPen(Qt::red));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(transparent);
    if (m_currentColor == 0)
        markCell(painter, transparent);

    const int u = unit();
    for (int i = 0; i < 3; ++i) {
        const QRect cell = sizeCell(i);
        if (i == m_selectedSize)
            painter.fillRect(cell, Qt::darkGray);
        // The division is done in integers first, so with u 15 the dots measure 5, 10 and 15
        // pixels, whatever m_brushSizes holds.
        const double diameter = (u / 3) * (i + 1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QBrush(Qt::red, Qt::SolidPattern));
        painter.drawEllipse(QRectF(cell).center(), diameter / 2.0, diameter / 2.0);
    }
}

void ZKDrawControl::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    const int u = unit();
    const QRect area = paletteArea();
    if (area.contains(p)) {
        const int column = (p.x() - area.left()) / u;
        int color = 0;
        // Column 8, which includes the 2-pixel gap before the transparent cell, leaves colour 0.
        // So does any cell without a palette key.
        if (column <= 7) {
            const int index = column + ((p.y() - area.top()) / u) * 8;
            const QList<quint8> keys = m_palette.keys();
            if (index < keys.size())
                color = keys.at(index);
        }
        m_currentColor = color;
        update();
    }
    const QRect sizes = sizesArea();
    if (sizes.contains(p)) {
        // With b 22, an x from 165 to 230 gives the indices 0 to 2. The two areas do not overlap,
        // so a press changes at most one choice.
        m_selectedSize = (p.x() - sizes.left()) / sizes.height();
        update();
    }
}
