#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>

namespace Ui {
class ZKMessageWithCheckbox;
}

// A message with an icon, a "Don't show again" check box and OK. The title
// bar holds only a close button. OK accepts, Escape rejects; no other key
// closes it.
class ZKMessageWithCheckbox : public QDialog
{
    Q_OBJECT

public:
    explicit ZKMessageWithCheckbox(QWidget *parent = nullptr);
    ~ZKMessageWithCheckbox() override;

    // Plain or rich text.
    void setText(const QString &text);
    void setCheckboxText(const QString &text);
    void setCheckboxVisible(bool visible);
    // Shown scaled to the 64 x 64 icon place.
    void setPixmap(const QPixmap &pixmap);
    bool isChecked() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    Ui::ZKMessageWithCheckbox *m_ui = nullptr;
};
