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
    // Notes that the text changed. Within an edit of the editor's own (keys,
    // pastes, drops, the context menu) the re-wrap follows when the edit has
    // returned; any other change is re-wrapped once the event loop is free.
    void onTextChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // The undo stack as an edit found it.
    struct EditStart
    {
        int undoCommands = 0;
        int stepsAdded = 0;
    };

    // Runs an edit of the framework's (a key, a paste, a drop) on a document
    // with no edit block open, then re-wraps the text; the edit and its
    // re-wrap become one undo step. An edit inside another is part of it.
    template<typename Edit>
    void editAsOneStep(Edit edit);
    // Re-wraps the whole text at maxLineWidth and keeps the cursor behind the
    // character it stood behind. With start, what the edit put on the undo
    // stack since then is taken back and written again with the soft breaks
    // as one step.
    void rewrap(const EditStart *start);
    // Writes the characters over the document, replacing only the run between
    // the beginning and the end that the two have in common. False when they
    // are the same already.
    bool replaceChangedRun(const RichTextCharList &characters, QTextCursor &cursor);
    // Whether the document holds these characters with these soft breaks.
    bool isWrappedAs(const RichTextCharList &wrapped) const;

    QPointer<CATextFormatWidget> m_formatBar;
    int m_maxLineWidth = 80;
    int m_minimumFitHeight = 0;
    bool m_formatBarEnabled = false;
    // Nesting depth of editAsOneStep.
    int m_editDepth = 0;
    // The text changed since it was last wrapped.
    bool m_textChanged = false;
    bool m_rewrapQueued = false;
};
