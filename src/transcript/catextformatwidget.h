#pragma once

#include <QChar>
#include <QWidget>

namespace Ui {
class CATextFormatWidget;
}

// The small floating bar over the utterance editor: an underline toggle and
// three buttons that insert transcription symbols. Its buttons take no focus,
// so a click leaves the focus in the editor.
class CATextFormatWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CATextFormatWidget(QWidget *parent = nullptr);
    ~CATextFormatWidget() override;

    // Sets the toggle without emitting underline(bool).
    void setUnderlineChecked(bool checked);
    bool isUnderlineChecked() const;

signals:
    void underline(bool on);
    void insertCharacter(QChar character);

public slots:
    void onCharacterButtonClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::CATextFormatWidget *ui = nullptr;
};
