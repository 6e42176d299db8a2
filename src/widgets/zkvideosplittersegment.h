#pragma once

#include "zkprojectid.h"

#include <QSize>
#include <QString>

// One clip of a movie export: a span of a media file, optionally shown over a
// still image, scaled to an output size and captioned. Copyable value, kept in
// lists in play order. The video splitter names it ZKVideoSplitter::Segment;
// it is declared here so that the player controls can take clip lists too.
struct ZKVideoSplitterSegment
{
    ZKVideoSplitterSegment(double startS, double endS, const QString &mediaPath)
        : start(startS), end(endS), inputPath(mediaPath)
    {
    }

    ZKProject::Id id;          // timeline segment the clip was made from; empty when none
    double start = 0;          // seconds into the media
    double end = 0;            // seconds into the media; the length is end - start
    QString imagePath;         // still image shown for the clip's pictures; used when the file exists
    QString inputPath;         // media to cut; empty: the splitter's default input
    QSize size{-1, -1};        // output picture size; scaled and padded to it when the width is above 0
    QString caption;           // text burned into the pictures; empty: none
    double overlayStart = -1;  // seconds from the clip's beginning when the caption appears
    double overlayEnd = -1;    // seconds from the clip's beginning when the caption disappears
};
