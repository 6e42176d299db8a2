#pragma once

#include <QChar>
#include <QPlainTextEdit>
#include <QPointer>

#include "catextformatwidget.h"
#include "richtextchar.h"

// The in-place editor of an utterance text: a plain-text editor that keeps
// underline and bold, wraps its text with soft breaks at maxLineWidth characters
// while the user types, fits its height to its text and carries a floating
// format bar (a sibling widget placed just above it).
class ZKPlainTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit ZKPlainTextEdit(QWidget *parent = nullptr);
    ~ZKPlainTextEdit() override;

    // Loads a stored utterance text (rich or plain form) and wraps it. Loading
    // is not an undo step.
    void setRichText(const QString &text);

    void setMaxLineWidth(int characters) { m_maxLineWidth = characters; }
    int maxLineWidth() const { return m_maxLineWidth; }
    void setMinimumFitHeight(int pixels) { m_minimumFitHeight = pixels; }
    int minimumFitHeight() const { return m_minimumFitHeight; }
    void setFormatBarEnabled(bool enabled);
    bool isFormatBarEnabled() const { return m_formatBarEnabled; }

    CATextFormatWidget *formatBar() const { return m_formatBar; }

public slots:
    void resizeHeightToFit();
    void onUnderlineToggled(bool on);
    void insertCharacter(QChar character);
    void onSelectionChanged();
    void onTextChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // Whether the document holds these characters with these soft breaks.
    bool isWrappedAs(const RichTextCharList &wrapped) const;

    QPointer<CATextFormatWidget> m_formatBar;
    int m_maxLineWidth = 80;
    int m_minimumFitHeight = 0;
    bool m_formatBarEnabled = false;
};
