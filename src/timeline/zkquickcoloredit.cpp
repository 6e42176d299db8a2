/*
 * A popup colour picker that runs its own event loop. pick() places and shows it, then waits in
 * ZKPopupEvents::runLocalLoop while eventFilter() sees every application event and ends the loop
 * with 1 to confirm or 0 to cancel. Grid clicks set m_currentColor, which pick() returns. The
 * bottom row opens a colour dialog through pickCustomColor(), which suspends the filter while the
 * dialog runs. paintEvent() and mousePressEvent() share the grid geometry from gridArea().
 */
#include "zkquickcoloredit.h"

#include <QApplication>
#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include "ui_zkquickcoloredit.h"
#include "zklabel.h"
#include "zkpopupevents.h"

namespace {

// Room the editor needs below its top edge on the screen.
constexpr int neededHeightPx = 200;

} // namespace

ZKQuickColorEdit::ZKQuickColorEdit(QWidget *parent)
    : QWidget(parent), m_loop(std::make_shared<QEventLoop>()), m_ui(new Ui::ZKQuickColorEdit)
{
    m_ui->setupUi(this);
    // The palette keeps the order of the default label colours and fills the grid row by row.
    const QStringList colors = ZKProject::Label::defaultColors();
    for (const QString &color : colors)
        m_palette.append(QColor(color));
    // The tooltip flag makes the editor a frameless top-level window, which is why pick()
    // positions it in global coordinates.
    setWindowFlags(Qt::ToolTip);
    setAttribute(Qt::WA_NativeWindow);
    setFocusPolicy(Qt::StrongFocus);
    connect(m_ui->pushButton, &QPushButton::clicked, this, &ZKQuickColorEdit::onApplyClicked);
}

ZKQuickColorEdit::~ZKQuickColorEdit()
{
    // A pick still waiting ends with 0, as cancelled.
    endLoop(0);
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
        // Keeps neededHeightPx of room below the top: with an available bottom of 1080 and a
        // requested top of 950, only 130 px remain, so the top moves up to 880.
        if (availableBottom - globalPos.y() < neededHeightPx)
            globalPos.setY(availableBottom - neededHeightPx);
    }

    m_currentColor = currentColor;
    // Reset for every pick, so the double click that opens this pick is recognised again.
    m_pressedSinceOpening = false;
    move(globalPos);
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    int result = 0;
    if (!ZKPopupEvents::runLocalLoop(this, m_loop, &result)) {
        // Destroyed with its parent while waiting: nothing was confirmed.
        if (confirmed)
            *confirmed = false;
        return currentColor;
    }
    if (confirmed)
        *confirmed = result == 1;
    // The colour last set by a grid click or the dialog, whether or not the pick was confirmed.
    return m_currentColor;
}

bool ZKQuickColorEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (m_loop->isRunning() && !m_pressedSinceOpening) {
        // The editor opens on the first press of a double click on the
        // label's colour swatch, beside it; the rest of that double click is
        // no click elsewhere, nor a new one on the swatch.
        if (ZKPopupEvents::isSecondClick(event))
            return true;
        if (event->type() == QEvent::MouseButtonPress)
            m_pressedSinceOpening = true;
    }
    // Unlike the text editors, a press outside cancels here; the press is still passed on to the
    // widget clicked.
    if (m_loop->isRunning() && ZKPopupEvents::isPressOutside(this, event)) {
        endLoop(0);
        ZKPopupEvents::repostMouseEvent(watched, event);
        return true;
    }
    if (ZKPopupEvents::isEscape(event)) {
        hide();
        // With no loop running, runLocalLoop will not delete the editor, so the editor schedules
        // its own deletion.
        if (m_loop->isRunning())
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
    // The grid has five columns and six rows: a 250 by 180 grid gives 50 by 30 cells, and palette
    // entry 7 lands in column 2, row 1, at 100, 30 from the grid's corner.
    const int cellWidth = area.width() / columnCount;
    const int cellHeight = area.height() / rowCount;

    for (int i = 0; i < m_palette.size(); ++i) {
        const QRect cell(area.left() + (i % columnCount) * cellWidth, area.top() + (i / columnCount) * cellHeight,
                         cellWidth, cellHeight);
        // Cells are filled 2 px in from their edges; the selection frame is drawn on the full cell
        // around the fill.
        painter.fillRect(cell.adjusted(2, 2, -2, -2), m_palette.at(i));
        if (m_currentColor.isValid() && m_palette.at(i).rgba() == m_currentColor.rgba()) {
            QPen pen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(cell);
        }
    }

    // The last row spans the whole grid width and is painted after the palette.
    const QRect customCell(area.left(), area.top() + (rowCount - 1) * cellHeight, area.width(), cellHeight);
    painter.fillRect(customCell, m_currentColor);
    QFont font = painter.font();
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    const QString custom = tr("Custom");
    QRect textBox = painter.fontMetrics().boundingRect(custom);
    textBox.setSize(textBox.size() + QSize(10, 5));
    textBox.moveCenter(customCell.center());
    // A translucent dark box behind the word keeps it readable on any current colour.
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
        // The 2 px offset matches the fill inset: a press at 57, 40 from the grid's corner with 50
        // by 30 cells gives row 1, column 1, palette index 6.
        const int row = (pos.y() - area.top() - 2) / cellHeight;
        const int column = (pos.x() - area.left() - 2) / cellWidth;
        // Rows above the last hold the palette; a cell past the palette's end changes nothing.
        if (row >= 0 && row < rowCount - 1 && column >= 0 && column < columnCount) {
            const int index = row * columnCount + column;
            if (index < m_palette.size()) {
                m_currentColor = m_palette.at(index);
                update();
            }
        } else if (row == rowCount - 1) {
            // False means the editor was destroyed while the dialog ran, so nothing more of it may
            // be touched.
            if (!pickCustomColor())
                return;
        }
    }
    QWidget::mousePressEvent(event);
}

bool ZKQuickColorEdit::pickCustomColor()
{
    // While the filter is off, clicks in the dialog are not taken as presses outside that would
    // close the pick.
    qApp->removeEventFilter(this);
    // Both may be destroyed while the dialog runs (the dialog with the parent
    // they share).
    const QPointer<ZKQuickColorEdit> self(this);
    const QPointer<QColorDialog> dialog = new QColorDialog(parentWidget());
    dialog->setWindowFlags(Qt::Dialog);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setCurrentColor(m_currentColor);
    QEventLoop loop;
    // finished() exits the loop with the dialog's result; a dialog destroyed first, for instance
    // with the parent, exits it as Rejected.
    connect(dialog, &QDialog::finished, &loop, &QEventLoop::exit);
    connect(dialog, &QObject::destroyed, &loop, [&loop] { loop.exit(QDialog::Rejected); });
    dialog->show();
    const int result = loop.exec();
    if (!self) {
        delete dialog;
        return false;
    }
    // dialog is null when the dialog was destroyed during the wait.
    if (dialog && result == QDialog::Accepted) {
        m_currentColor = dialog->selectedColor();
        update();
    }
    delete dialog;
    // Filtering resumes for the rest of the pick.
    qApp->installEventFilter(this);
    return true;
}

void ZKQuickColorEdit::endLoop(int result)
{
    // Only a running loop is ended, so calls made after the pick, such as the one from the
    // destructor, do nothing.
    if (m_loop->isRunning())
        m_loop->exit(result);
}
