#include "zkquickcoloredit.h"

#include <QApplication>
#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "ui_zkquickcoloredit.h"
#include "zkglobalkeysblocker.h"
#include "zklabel.h"
#include "zkpopupevents.h"

namespace {

// Room the editor needs below its top edge on the screen.
constexpr int neededHeightPx = 200;

} // namespace

ZKQuickColorEdit::ZKQuickColorEdit(QWidget *parent) : QWidget(parent), m_ui(new Ui::ZKQuickColorEdit)
{
    m_ui->setupUi(this);
    const QStringList colors = ZKProject::Label::defaultColors();
    for (const QString &color : colors)
        m_palette.append(QColor(color));
    setWindowFlags(Qt::ToolTip);
    setAttribute(Qt::WA_NativeWindow);
    setFocusPolicy(Qt::StrongFocus);
    connect(m_ui->pushButton, &QPushButton::clicked, this, &ZKQuickColorEdit::onApplyClicked);
}

ZKQuickColorEdit::~ZKQuickColorEdit()
{
    delete m_ui;
}

QColor ZKQuickColorEdit::pick(const QPoint &pos, const QColor &currentColor, bool *confirmed)
{
    QPoint globalPos = parentWidget() ? parentWidget()->mapToGlobal(pos) : pos;
    QScreen *screen = QGuiApplication::screenAt(globalPos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        const int availableBottom = available.y() + available.height();
        if (availableBottom - globalPos.y() < neededHeightPx)
            globalPos.setY(availableBottom - neededHeightPx);
    }

    m_currentColor = currentColor;
    move(globalPos);
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    qApp->installEventFilter(this);
    int result = 0;
    {
        const ZKGlobalKeysBlocker keysOff;
        result = m_loop.exec();
    }
    qApp->removeEventFilter(this);
    hide();
    deleteLater();
    if (confirmed)
        *confirmed = result == 1;
    return m_currentColor;
}

bool ZKQuickColorEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (m_loop.isRunning() && ZKPopupEvents::isPressOutside(this, event)) {
        endLoop(0);
        ZKPopupEvents::repostMouseEvent(watched, event);
        return true;
    }
    if (ZKPopupEvents::isEscape(event)) {
        hide();
        if (m_loop.isRunning())
            endLoop(0);
        else
            deleteLater();
        return true;
    }
    if (ZKPopupEvents::isReturnOrEnter(event)) {
        endLoop(1);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ZKQuickColorEdit::onApplyClicked()
{
    endLoop(1);
}

QRect ZKQuickColorEdit::gridArea() const
{
    return m_ui->widget->geometry();
}

void ZKQuickColorEdit::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(QStringLiteral("#666666")));
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    const QRect area = gridArea();
    const int cellWidth = area.width() / columnCount;
    const int cellHeight = area.height() / rowCount;

    for (int i = 0; i < m_palette.size(); ++i) {
        const QRect cell(area.left() + (i % columnCount) * cellWidth, area.top() + (i / columnCount) * cellHeight,
                         cellWidth, cellHeight);
        painter.fillRect(cell.adjusted(2, 2, -3, -3), m_palette.at(i));
        if (m_currentColor.isValid() && m_palette.at(i).rgba() == m_currentColor.rgba()) {
            QPen pen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(cell);
        }
    }

    const QRect customCell(area.left(), area.top() + (rowCount - 1) * cellHeight, area.width(), cellHeight);
    painter.fillRect(customCell, m_currentColor);
    QFont font = painter.font();
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    const QString custom = tr("Custom");
    QRect textBox = painter.fontMetrics().boundingRect(custom);
    textBox.setSize(textBox.size() + QSize(10, 5));
    textBox.moveCenter(customCell.center());
    painter.fillRect(textBox, QColor(0, 0, 0, 100));
    painter.setPen(Qt::white);
    painter.drawText(customCell, Qt::AlignCenter, custom);
}

void ZKQuickColorEdit::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (!rect().contains(pos))
        endLoop(0);
    if (m_ui->pushButton->geometry().contains(pos))
        m_ui->pushButton->click();

    const QRect area = gridArea();
    const int cellWidth = area.width() / columnCount;
    const int cellHeight = area.height() / rowCount;
    if (area.contains(pos) && cellWidth > 0 && cellHeight > 0) {
        const int row = (pos.y() - area.top() - 2) / cellHeight;
        const int column = (pos.x() - area.left() - 2) / cellWidth;
        if (row >= 0 && row < rowCount - 1 && column >= 0 && column < columnCount) {
            const int index = row * columnCount + column;
            if (index < m_palette.size()) {
                m_currentColor = m_palette.at(index);
                update();
            }
        } else if (row == rowCount - 1) {
            pickCustomColor();
        }
    }
    QWidget::mousePressEvent(event);
}

void ZKQuickColorEdit::pickCustomColor()
{
    qApp->removeEventFilter(this);
    QColorDialog dialog(parentWidget());
    dialog.setWindowFlags(Qt::Dialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setCurrentColor(m_currentColor);
    QEventLoop loop;
    connect(&dialog, &QDialog::finished, &loop, &QEventLoop::exit);
    dialog.show();
    if (loop.exec() == QDialog::Accepted) {
        m_currentColor = dialog.selectedColor();
        update();
    }
    qApp->installEventFilter(this);
}

void ZKQuickColorEdit::endLoop(int result)
{
    if (m_loop.isRunning())
        m_loop.exit(result);
}
