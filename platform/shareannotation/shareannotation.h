// Annotation of an own share: a toolbar with the annotation image library's pictures
// (pointer, pen, clear) and a drawing surface over the shared screen. The engine keeps
// the pen's strokes and draws them into every picture of the share, so the viewers see
// them; the windows only follow what the engine's host tells of the annotation.
//
// The windows live on the GUI thread: engine calls only post a look at the state
// (ShareAnnotation::changed), the look asks the host for the state and makes, moves or
// takes down the windows afterwards, and painting never asks the host. So no window is
// made or shown while an engine call holds the engine's lock, and a paint cannot wait
// for a call that waits for the GUI.
//
// Stacking: the share's own toolbar (and this toolbar) stay above the surface, so they
// keep taking the pointer while the pen draws. The surface is an ordinary window, not
// one that stays on top; over a whole monitor it is shown maximised, since a window
// manager takes an undecorated window of exactly a monitor's size for a full-screen
// one and lifts it above every other. Without a compositor the surface cannot be
// see-through: it shows a still picture of the share, taken when the pen is picked,
// under the strokes; the pointer tool puts it away and leaves the screen to work with.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QPainter;

namespace orvannotation {

// Pen strokes as points in parts of the share's picture (0..1).
using Strokes = std::vector<std::vector<QPointF>>;

const QColor kStrokeColour(229, 57, 53);
const std::size_t kMaxStrokes = 2000;
const std::size_t kMaxStrokePoints = 20000;

// The strokes over the area of a picture of the share.
void drawShareStrokes(QPainter& p, const QRectF& area, const Strokes& strokes);

// What the windows of one annotation are to show.
struct AnnotationState {
    std::string device;  // the own share annotated
    QPoint toolbar;      // where the toolbar is asked to be
    bool real = false;   // a monitor (kind 1, handle its index) or window (kind 2) of this display
    int kind = 0;
    unsigned long handle = 0;
    // The picture of a stand-in source at a size, for the surface's still.
    std::function<QImage(int width, int height)> standIn;
    Strokes strokes;
};

// The engine's side of the annotations of its room objects, each known by a key of the
// engine's choosing. Called on the GUI thread, never with anything of the windows'
// locked; it lives as long as the application does.
class ShareAnnotationHost {
public:
    // False when the room object with the key annotates no own share now.
    virtual bool state(std::uint64_t key, AnnotationState& state) = 0;
    // A point of the pen over the device's share; start: a new stroke.
    virtual void addPoint(std::uint64_t key, const std::string& device, const QPointF& part, bool start) = 0;
    // The clear tool: the device's strokes are gone.
    virtual void clear(std::uint64_t key, const std::string& device) = 0;

protected:
    ~ShareAnnotationHost() = default;
};

class ShareAnnotation {
public:
    // The annotation of the room object with the key may have changed: a look at its
    // state is posted to the GUI thread. Any thread; nothing without a GUI.
    static void changed(ShareAnnotationHost* host, std::uint64_t key);
};

}  // namespace orvannotation
