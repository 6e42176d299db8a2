/*
 * Paints the transcript over video frames: the utterances that span a playback position, each as
 * centred white text on a translucent box. itemsAt picks the texts: from the control's transcript
 * rows when a control is set, otherwise from the project's utterances, filtered by the current
 * user timeline's hidden users and ids. It returns nothing unless the project state asks for the
 * transcript on video. paint stacks the boxes upwards from the bottom of the area, with the last
 * item lowest. Texts longer than two lines show two lines at a time, chosen by firstShownLine from
 * where the position falls within the utterance.
 */
#include "zkvideooverlay.h"

#include "zkoverlaysettings.h"
#include "zkprojectstate.h"
#include "zksettings.h"
#include "zktimeline.h"
#include "zkutterance.h"
#include "zkutterancetext.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPainter>
#include <QTextDocument>
#include <QTextOption>

#include <cmath>

namespace {

const QColor boxColour(0, 0, 0, 100);
constexpr int idealWidthExtra = 4;
constexpr double unlimitedPageHeight = 2147483647.0;

QFont overlayFont()
{
    // Without a settings instance, the default overlay font is used.
    if (const ZKSettings *settings = ZKSettings::instance())
        return settings->overlaySettings.font;
    return ZKOverlaySettings().font;
}

} // namespace

QList<ZKVideoOverlay::Item> ZKVideoOverlay::itemsAt(double position) const
{
    QList<Item> items;
    const ZKProject::State *state = m_timelines ? m_timelines->state() : nullptr;
    if (!state || !state->showTranscriptOnVideo())
        return items;
    if (m_control) {
        // Rows whose end is -1 are skipped; the others count when the position lies between start
        // and end, both ends included.
        for (const ZKTranscriptRow &row : m_control->transcriptRows())
            if (row.end != -1.0 && row.start <= position && position <= row.end)
                items << Item{row.text, row.start, row.end};
        return items;
    }
    const ZKProject::Timeline *own = m_timelines->currentUserTimeline();
    if (!own)
        return items;
    for (const ZKProject::Utterance *utterance :
         m_timelines->utterancesAt(position, own->hiddenUtteranceUsers(), own->hiddenUtteranceIds(), true))
        items << Item{utterance->text(), utterance->start(), utterance->end()};
    return items;
}

int ZKVideoOverlay::firstShownLine(double position, double start, double end, int lineCount)
{
    if (lineCount <= 0)
        return 0;
    // An utterance without length shows its first lines.
    const double lineSeconds = (end - start) / lineCount;
    int line = 0;
    if (lineSeconds > 0) {
        const double exact = (position - start) / lineSeconds;
        line = exact >= lineCount ? lineCount : int(std::max(0.0, exact));
    }
    // On the end instant the last line shows.
    line = qBound(0, line, lineCount - 1);
    return line - line % 2;
}

void ZKVideoOverlay::paint(double position, QPainter *painter, const QRect &area, double duration)
{
    Q_UNUSED(duration)
    if (!m_timelines || !painter)
        return;
    const QList<Item> items = itemsAt(position);
    painter->save();

    QFont font = overlayFont();
    // The font scales with the larger side of the area; a scaled size below one point keeps the
    // configured size.
    const double scale = std::max(area.width(), area.height()) / referenceSize;
    const int pointSize = int(font.pointSizeF() * scale);
    if (pointSize >= 1)
        font.setPointSize(pointSize);
    painter->setFont(font);
    // One line's height in pixels, used both to count a text's lines and to size the two-line
    // window.
    const int lineHeight = painter->fontMetrics().lineSpacing() + 1;

    QAbstractTextDocumentLayout::PaintContext context;
    // White text in every colour group, whatever palette the painter would otherwise use.
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        context.palette.setColor(QPalette::ColorGroup(group), QPalette::Text, Qt::white);

    int offset = bottomOffset;
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        const Item &item = items.at(i);
        QTextDocument document;
        document.setDefaultFont(painter->font());
        document.setDocumentMargin(0);
        QTextOption option = document.defaultTextOption();
        option.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        document.setDefaultTextOption(option);
        // The page is as wide as the area, so long texts wrap to it, and tall enough for any text.
        document.setPageSize(QSizeF(area.width(), unlimitedPageHeight));
        loadUtteranceText(&document, item.text);

        const QSizeF size = document.size();
        QRect textBox(0, 0, qRound(size.width()), qRound(size.height()));
        textBox.moveCenter(area.center());
        textBox.moveBottom(area.bottom() - offset);
        // The box follows the text's ideal width plus a small margin, centred on the text, rather
        // than the full page width.
        QRect background(0, 0, int(document.idealWidth() + idealWidthExtra), textBox.height());
        background.moveCenter(textBox.center());

        // Lines are derived from the laid-out height, so lines made by wrapping to the page width
        // count too.
        const int lines = qRound(double(textBox.height()) / lineHeight);
        if (lines <= 2) {
            painter->fillRect(background, boxColour);
            painter->save();
            painter->translate(textBox.topLeft());
            document.documentLayout()->draw(painter, context);
            painter->restore();
            // The next item goes above this one, separated by boxSpacing less one pixel.
            offset += textBox.height() - 1 + boxSpacing;
            continue;
        }

        // Two lines at a time, moving on with the position.
        const int first = firstShownLine(position, item.start, item.end, lines);
        const int shown = std::min(lines - first, 2);
        // The window covers the bottom lines of the box; moving the text up by first lines puts
        // that line at the window's top, and the clip hides the rest, background included.
        const QRect window(QPoint(textBox.left(), textBox.bottom() - shown * lineHeight), textBox.bottomRight());
        textBox.moveTop(window.top() - first * lineHeight);
        painter->save();
        painter->setClipRect(window);
        painter->fillRect(background, boxColour);
        painter->translate(textBox.topLeft());
        document.documentLayout()->draw(painter, context);
        painter->restore();
        // Only the window's height counts towards the stack, since that is all that was drawn.
        offset += window.height() - 1 + boxSpacing;
    }
    painter->restore();
}
