#pragma once

#include <QDialog>
#include <QString>

class QLabel;

namespace Ui {
class PWModalLabel;
}

// A long, scrollable, selectable text with a Close button. The caller sets
// the window title (and, through label(), the font) and runs it.
class PWModalLabel : public QDialog
{
    Q_OBJECT

public:
    explicit PWModalLabel(QWidget *parent = nullptr);
    ~PWModalLabel() override;

    void setText(const QString &text);
    QLabel *label() const;

private:
    Ui::PWModalLabel *m_ui = nullptr;
};
