#pragma once

#include <QChar>
#include <QList>
#include <QTextCharFormat>

// One character of a rich-text document with its format, as the wrapping of
// utterance texts moves it around. atCursor marks the one character that the
// editor's cursor stands before.
struct RichTextChar
{
    QChar character;
    QTextCharFormat format;
    bool atCursor = false;
};

using RichTextCharList = QList<RichTextChar>;
