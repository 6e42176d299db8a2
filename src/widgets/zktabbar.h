#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;
class QSpacerItem;
class QToolButton;
class ZKTabBarButton;

// A horizontal strip of painted tabs followed by a "+" button; "<" and ">"
// at the ends scroll by one tab width when the tabs are wider than the strip.
// A left click selects a tab, a right click only reports it, "+" asks the
// owner for a new tab. Inserting, clearing and selecting switch the bar's
// painting off until 20 ms after the last such change, so a rebuild of many
// tabs paints once.
class ZKTabBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTabWidth = 150; // times the interface scale
    static constexpr int kRepaintDelayMs = 20;
    static constexpr int kScrollButtonSize = 20;
    static constexpr int kAddIconSize = 20;
    static constexpr int kVisibleMargin = 50; // around the current tab when scrolled to it

    explicit ZKTabBar(QWidget *parent = nullptr);
    ~ZKTabBar() override;

    // index is clamped to 0 ... count(). The current index does not change.
    ZKTabBarButton *insertTab(int index, const QString &text);
    ZKTabBarButton *addTab(const QString &text);
    // Removes every tab; the current index keeps its value.
    void clear();
    int count() const { return int(m_tabs.size()); }
    ZKTabBarButton *tab(int index) const;

    int currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(int index);

    QString tabText(int index) const;
    void setTabText(int index, const QString &text);
    QVariant tabData(int index) const;
    void setTabData(int index, const QVariant &data);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);

    // Switches painting off until kRepaintDelayMs after the last deferred change.
    void deferRepaint();

    int tabWidth() const { return m_tabWidth; }
    QScrollArea *scrollArea() const { return m_scrollArea; }
    QWidget *contentWidget() const { return m_content; }
    QToolButton *leftButton() const { return m_leftButton; }
    QToolButton *rightButton() const { return m_rightButton; }
    QToolButton *addButton() const { return m_addButton; }

signals:
    void currentChanged(int index);
    void rightButtonClicked(int index);
    void addButtonClicked();

public slots:
    void onTabClicked();
    void onTabRightClicked();
    void updateButtons();
    void onScrollButtonClicked();
    void onRepaintTimer();
    void ensureCurrentTabVisible();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int senderIndex() const;
    void scrollToCurrentTab();

    QList<ZKTabBarButton *> m_tabs;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_content = nullptr;
    QHBoxLayout *m_tabLayout = nullptr;
    QSpacerItem *m_endSpacer = nullptr; // owned by the tab layout once a tab was inserted
    QToolButton *m_leftButton = nullptr;
    QToolButton *m_rightButton = nullptr;
    QToolButton *m_addButton = nullptr;
    int m_tabWidth = kTabWidth;
    int m_currentIndex = -1;
    QColor m_backgroundColor;
    QTimer m_repaintTimer;
    bool m_scrollPending = false;
};
