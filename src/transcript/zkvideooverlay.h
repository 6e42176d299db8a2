#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include "zktimelinegroup.h"
#include "zktranscriptioncontrol.h"
#include "zkvideooverlaybase.h"

// Draws the utterances spoken at the playback position over the video like
// subtitles: white text on translucent black boxes, centred, stacked upwards
// from just above the bottom of the picture, in the overlay font of the
// settings scaled to the picture. A text of more than two lines shows two
// lines at a time, moving through the text with the playback position.
// Called by the player canvas on the interface thread; keeps no state between
// calls.
class ZKVideoOverlay : public ZKVideoOverlayBase
{
public:
    // One utterance to show: its text in the stored form, start and end in seconds.
    struct Item
    {
        QString text;
        double start = -1.0;
        double end = -1.0;
    };

    // Pixels between the picture's bottom and the lowest box, and between boxes.
    static constexpr int bottomOffset = 10;
    static constexpr int boxSpacing = 6;
    // Picture size at which the overlay font is drawn at its own size.
    static constexpr double referenceSize = 640.0;

    ZKVideoOverlay() = default;
    ~ZKVideoOverlay() override = default;

    void setProject(ZKProject::TimelineGroup *timelines) { m_timelines = timelines; }
    void setTranscriptionControl(ZKTranscriptionControl *control) { m_control = control; }
    ZKTranscriptionControl *transcriptionControl() const { return m_control; }

    void paint(double position, QPainter *painter, const QRect &area, double duration) override;

    // The utterances to show at the position, in start order.
    QList<Item> itemsAt(double position) const;
    // First of the two lines shown of an n-line text (n >= 3) at the position.
    static int firstShownLine(double position, double start, double end, int lineCount);

private:
    QPointer<ZKProject::TimelineGroup> m_timelines;
    QPointer<ZKTranscriptionControl> m_control;
};
