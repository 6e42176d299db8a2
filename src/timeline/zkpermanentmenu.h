#pragma once

#include <QMenu>

// A menu that stays open when the mouse is released on an enabled entry: the
// entry is triggered without closing the menu. Any other release behaves as in
// a plain menu.
class ZKPermanentMenu : public QMenu
{
    Q_OBJECT

public:
    explicit ZKPermanentMenu(QWidget *parent);
    ZKPermanentMenu(const QString &title, QWidget *parent);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
