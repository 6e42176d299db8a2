#pragma once

#include <QLineEdit>
#include <QTimer>

class ZKSession;
class ZKUserPickerTooltip;

// The user-name field: a line edit that, with a session, offers the service's
// user names matching what the user typed in a drop-down, 200 ms after the
// last keystroke. Without a session it is a plain line edit.
class ZKUserPicker : public QLineEdit
{
    Q_OBJECT

public:
    static constexpr int kLookupDelayMs = 200;
    static constexpr int kDropDownStartHeightPx = 10;

    explicit ZKUserPicker(QWidget *parent = nullptr);
    ~ZKUserPicker() override;

    void setSession(ZKSession *session);
    ZKUserPickerTooltip *dropDown() const { return m_dropDown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void onTextEdited();
    void showDropDown();
    void onDropDownItemSelected(const QString &text);
    void dbgSlot();

private:
    void hideDropDown();

    ZKUserPickerTooltip *m_dropDown = nullptr; // owned (child)
    QTimer m_timer;
    ZKSession *m_session = nullptr;
};
