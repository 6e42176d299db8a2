/*
 * A tab strip: a scroll area whose content widget lays out the tab buttons, then "+", then an
 * expanding spacer. The "<" and ">" buttons, and "+" before the first tab, are plain children of
 * the bar placed by hand. Tabs report clicks through senderIndex, which maps the sending button
 * back to its list position. Changes that reshape the strip call deferRepaint, which turns
 * painting off and restarts a single-shot timer. The timer's slot turns painting back on,
 * refreshes the scroll buttons and, after a selection, scrolls the current tab into view.
 */
#include "zktabbar.h"

#include "zkappinfo.h"
#include "zktabbarbutton.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QToolButton>

ZKTabBar::ZKTabBar(QWidget *parent)
    : QWidget(parent), m_endSpacer(new QSpacerItem(30, 10, QSizePolicy::MinimumExpanding, QSizePolicy::Fixed))
{
    m_repaintTimer.setSingleShot(true);

    auto *ownLayout = new QHBoxLayout(this);
    ownLayout->setSpacing(0);
    ownLayout->setContentsMargins(0, 0, 0, 0);
    m_scrollArea = new QScrollArea(this);
    ownLayout->addWidget(m_scrollArea);
    m_content = new QWidget;
    m_tabLayout = new QHBoxLayout(m_content);
    m_tabLayout->setDirection(QBoxLayout::LeftToRight);
    m_tabLayout->setSpacing(0);
    m_tabLayout->setContentsMargins(0, 0, 0, 0);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setWidget(m_content);

    // A plain child at the top-left corner until the first tab moves it into the strip.
    m_addButton = new QToolButton(this);
    m_addButton->setIcon(QIcon(QStringLiteral(":/add.png")));
    m_addButton->setIconSize(QSize(kAddIconSize, kAddIconSize));
    m_addButton->setStyleSheet(QStringLiteral("border: 0px solid #8f8f91"));

    // Read once here, so every tab gets the same fixed width.
    m_tabWidth = int(kTabWidth * uiScale());
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_leftButton = new QToolButton(this);
    m_leftButton->setAutoRaise(false);
    m_leftButton->setText(QStringLiteral("<"));
    m_rightButton = new QToolButton(this);
    m_rightButton->setAutoRaise(false);
    m_rightButton->setText(QStringLiteral(">"));

    connect(m_leftButton, &QToolButton::clicked, this, &ZKTabBar::onScrollButtonClicked);
    connect(m_rightButton, &QToolButton::clicked, this, &ZKTabBar::onScrollButtonClicked);
    connect(&m_repaintTimer, &QTimer::timeout, this, &ZKTabBar::onRepaintTimer);
    connect(m_addButton, &QToolButton::clicked, this, &ZKTabBar::addButtonClicked);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
}

ZKTabBar::~ZKTabBar()
{
    // Before the first tab the spacer is in no layout.
    if (m_tabLayout->indexOf(m_endSpacer) < 0)
        delete m_endSpacer;
}

ZKTabBarButton *ZKTabBar::insertTab(int index, const QString &text)
{
    auto *tab = new ZKTabBarButton(m_content);
    tab->setText(text);
    tab->setFixedWidth(m_tabWidth);

    // With 3 tabs, an index of 7 becomes 3 (an append) and -2 becomes 0.
    index = qBound(0, index, count());
    m_tabs.insert(index, tab);
    // The tabs come first in the layout, so list and layout order agree.
    m_tabLayout->insertWidget(index, tab);
    connect(tab, &ZKTabBarButton::clicked, this, &ZKTabBar::onTabClicked);
    connect(tab, &ZKTabBarButton::rightClicked, this, &ZKTabBar::onTabRightClicked);

    // Removing and re-adding moves "+" and then the spacer behind the new tab. On the first insert
    // they are not yet in the layout, so this adds them and "+" moves into the content widget.
    m_tabLayout->removeWidget(m_addButton);
    m_tabLayout->addWidget(m_addButton);
    m_tabLayout->removeItem(m_endSpacer);
    m_tabLayout->addItem(m_endSpacer);
    // Moving "+" into the content widget hides it, so it is shown again.
    m_addButton->show();

    updateButtons();
    deferRepaint();
    return tab;
}

ZKTabBarButton *ZKTabBar::addTab(const QString &text)
{
    return insertTab(count(), text);
}

void ZKTabBar::clear()
{
    // Deleted later: clear() may run inside a tab's own click (an owner that
    // rebuilds its tabs when the selection changes).
    for (ZKTabBarButton *tab : std::as_const(m_tabs)) {
        m_tabLayout->removeWidget(tab);
        // Disconnected and hidden at once, so a dying button neither reports clicks nor stays
        // visible until the event loop deletes it.
        tab->disconnect(this);
        tab->hide();
        tab->deleteLater();
    }
    m_tabs.clear();
    deferRepaint();
}

ZKTabBarButton *ZKTabBar::tab(int index) const
{
    return index >= 0 && index < count() ? m_tabs.at(index) : nullptr;
}

void ZKTabBar::setCurrentIndex(int index)
{
    // Any value is stored, including -1 or an out-of-range index, in which case no tab is marked
    // selected. Painting stays off until the deferred repaint.
    setUpdatesEnabled(false);
    m_currentIndex = index;
    for (int i = 0; i < count(); ++i)
        m_tabs.at(i)->setSelected(i == index);
    m_content->update();
    updateButtons();
    emit currentChanged(index);
    // The scroll waits for the timer, so it runs after the layout has taken in every change of the
    // burst.
    m_scrollPending = true;
    deferRepaint();
}

QString ZKTabBar::tabText(int index) const
{
    const ZKTabBarButton *button = tab(index);
    return button ? button->text() : QString();
}

void ZKTabBar::setTabText(int index, const QString &text)
{
    if (ZKTabBarButton *button = tab(index))
        button->setText(text);
}

QVariant ZKTabBar::tabData(int index) const
{
    const ZKTabBarButton *button = tab(index);
    return button ? button->data() : QVariant();
}

void ZKTabBar::setTabData(int index, const QVariant &data)
{
    if (ZKTabBarButton *button = tab(index))
        button->setData(data);
}

void ZKTabBar::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    m_content->setStyleSheet(QStringLiteral("background-color:") + color.name());
}

void ZKTabBar::deferRepaint()
{
    setUpdatesEnabled(false);
    m_repaintTimer.start(kRepaintDelayMs);
}

int ZKTabBar::senderIndex() const
{
    // -1 when the caller is not a tab in the list, for example when the slot is called directly.
    return int(m_tabs.indexOf(qobject_cast<ZKTabBarButton *>(sender())));
}

void ZKTabBar::onTabClicked()
{
    setCurrentIndex(senderIndex());
}

void ZKTabBar::onTabRightClicked()
{
    emit rightButtonClicked(senderIndex());
}

void ZKTabBar::updateButtons()
{
    // The content is resized first so the scroll bar range matches the tabs. The arrows then
    // appear only when the tabs overflow, and only for a direction that can still scroll.
    m_content->resize(m_content->sizeHint());
    if (m_content->sizeHint().width() < m_scrollArea->width()) {
        m_leftButton->hide();
        m_rightButton->hide();
        return;
    }
    const QScrollBar *bar = m_scrollArea->horizontalScrollBar();
    m_leftButton->setVisible(bar->value() > 0);
    m_rightButton->setVisible(bar->value() < bar->maximum());
}

void ZKTabBar::onScrollButtonClicked()
{
    QScrollBar *bar = m_scrollArea->horizontalScrollBar();
    const int step = sender() == m_leftButton ? -m_tabWidth : m_tabWidth;
    bar->setValue(bar->value() + step);
    updateButtons();
}

void ZKTabBar::scrollToCurrentTab()
{
    if (ZKTabBarButton *current = tab(m_currentIndex)) {
        // The strip's geometry must be current before the tab's place is read.
        m_tabLayout->activate();
        m_scrollArea->ensureWidgetVisible(current, kVisibleMargin, kVisibleMargin);
        // The scroll buttons follow the new scroll position.
        updateButtons();
    }
}

void ZKTabBar::onRepaintTimer()
{
    updateButtons();
    setUpdatesEnabled(true);
    m_content->update();
    if (m_scrollPending) {
        m_scrollPending = false;
        scrollToCurrentTab();
    }
    m_repaintTimer.stop();
}

// Scrolls at once instead of waiting for the timer, and turns painting on even while a deferred
// repaint is still pending.
void ZKTabBar::ensureCurrentTabVisible()
{
    scrollToCurrentTab();
    setUpdatesEnabled(true);
}

void ZKTabBar::paintEvent(QPaintEvent *event)
{
    // The scroll area and the tabs paint everything.
    Q_UNUSED(event);
}

void ZKTabBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    m_leftButton->setGeometry(0, 0, kScrollButtonSize, kScrollButtonSize);
    m_rightButton->setGeometry(w - kScrollButtonSize, 0, kScrollButtonSize, kScrollButtonSize);
    // "+" is a square one pixel less than the bar's height, never negative.
    m_addButton->setFixedSize(qMax(0, h - 1), qMax(0, h - 1));
    updateButtons();
}

void ZKTabBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateButtons();
}
