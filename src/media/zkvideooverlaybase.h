#pragma once

class QPainter;
class QRect;

// Something painted over the video frame. The player canvas calls paint once
// per repaint with the playback position and the media duration, in seconds.
class ZKVideoOverlayBase
{
public:
    virtual ~ZKVideoOverlayBase() = default;

    virtual void paint(double time, QPainter *painter, const QRect &area, double duration) = 0;
};
