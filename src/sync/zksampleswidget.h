#pragma once

#include "zksamplespeaks.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

struct ZKSamples;

// One recording as a waveform on a time axis, with named markers the user
// drags, a play cursor, a ruler of time labels, an overview strip of the whole
// track and a title bar with a zoom control. Keeps only a peak table of the
// track. Clicks on the track are reported through rightClicked() and
// doubleClicked(); changes of zoom and scroll position through ppsChanged()
// and offsetChanged().
class ZKSamplesWidget : public QWidget
{
    Q_OBJECT

public:
    struct Marker
    {
        QString name;  // key in the view
        QString label; // text drawn beside the line
        QColor color;  // colour of the thin line
        double time = 0.0; // seconds from the start of the track
    };

    explicit ZKSamplesWidget(QWidget *parent = nullptr);
    ~ZKSamplesWidget() override;

    // Rebuilds the peak table with bins of samplesPerBin samples; the buffer is not kept.
    void setSamples(const ZKSamples &samples, int samplesPerBin);
    double duration() const; // seconds; 0 without a track

    void setTitle(const QString &title);
    QString title() const { return m_title; }
    // Drawn in the middle while no track is loaded.
    void setMessage(const QString &message);
    QString message() const { return m_message; }

    // Pixels per second, within [minimumPps(), maximumPps()].
    void setPps(double pps);
    double pps() const { return m_pps; }
    double minimumPps() const { return m_minPps; }
    double maximumPps() const { return m_maxPps; }
    // Track time at the left edge, kept within [0, duration - 0.9 x visible span].
    void setOffset(double offsetS);
    double offset() const { return m_offsetS; }
    // Scrolls so that time t lies at column x.
    void setOffsetAt(double t, int x);
    double timeAt(int x) const;
    int xAt(double t) const;
    // Seconds between two ruler labels; -1 before the first paint.
    int tickStep() const { return m_tickStepS; }

    // Negative when not playing; the cursor stays drawn at the last playing time.
    void setPlayPosition(double t);
    double playPosition() const { return m_playPositionS; }
    double lastPlayPosition() const { return m_lastPlayPositionS; }

    // False, changing nothing, for an empty name; otherwise stores a copy
    // (replacing a marker of that name).
    bool setMarker(const Marker &marker);
    // The marker of that name or null; valid until it is removed.
    Marker *marker(const QString &name) const;
    int removeMarker(const QString &name);
    void clearMarkers();
    int markerCount() const { return int(m_markers.size()); }
    QStringList markerNames(bool sortedByTime) const;
    QList<Marker *> markersBetween(double t1, double t2) const;
    QList<Marker *> markersWithLabel(const QString &label) const;
    // Greatest time strictly below t (inclusive: t raised by 1e-8 first).
    Marker *markerBefore(double t, bool inclusive) const;
    // Smallest time strictly above t (inclusive: t lowered by 1e-8 first).
    Marker *markerAfter(double t, bool inclusive) const;
    // First marker in hash order with t1 <= time <= t2.
    Marker *markerIn(double t1, double t2) const;
    static bool markerTimeLess(const Marker *first, const Marker *second);

    // The zoom control in the title bar.
    QRect zoomRect() const;
    int titleHeight() const { return m_titleHeightPx; }
    int stripHeight() const { return m_stripHeightPx; }

signals:
    void rightClicked(double t, const QString &markerName);
    void doubleClicked(double t, const QString &markerName);
    void offsetChanged();
    void ppsChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void updateTickStep();
    // Stores a new zoom when it differs; true when it changed.
    bool changePps(double pps);
    void zoomFromControl(int x);
    Marker *markerUnder(int x) const;
    double visibleSpan() const;

    bool m_zoomDragging = false;
    QString m_draggedMarker;
    double m_panAnchorS = -1.0;
    double m_dragLowerS = 0.0;
    double m_dragUpperS = 0.0;
    QHash<QString, Marker *> m_markers; // owned
    ZKSamplesPeaks m_peaks;
    double m_minPps = 0.2;
    double m_maxPps = 100.0;
    double m_pps = 10.0;
    double m_offsetS = 0.0;
    double m_playPositionS = -1.0;
    double m_lastPlayPositionS = 0.0;
    int m_stripHeightPx = 8;
    double m_overviewAnchorS = -1.0;
    int m_tickStepS = -1;
    int m_titleHeightPx = 0;
    QString m_title;
    QString m_message;
};
