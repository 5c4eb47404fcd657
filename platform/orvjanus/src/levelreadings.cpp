/*
 * Turns the messages of a GStreamer pipeline's level elements into one number per element name.
 * The bus's sync handler logs errors and passes the rest to onMessageThunk(), which stores the
 * loudest channel with the time it came in. level() reads that from other threads under the same
 * mutex and lets old readings count as silence.
 */
#include "levelreadings.h"

#include <gst/gst.h>

#include <QDebug>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace orvjanus {

namespace {

// A reading older than this is silence: the stream stopped.
const qint64 kStaleMs = 1000;

// Counts from the first call, so only differences mean anything, and changes of the computer's
// clock do not make a reading look old or new. The timer is never deleted, so it can still be read
// during program exit.
qint64 monotonicMs()
{
    static QElapsedTimer* clock = [] {
        auto* t = new QElapsedTimer;
        t->start();
        return t;
    }();
    return clock->elapsed();
}

GstBusSyncReply syncHandler(GstBus* bus, GstMessage* message, gpointer self)
{
    // Nobody pops this bus: what is not a level is told in the log when it is an
    // error, and dropped either way.
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        qWarning() << "orvjanus: media error" << (error ? error->message : "") << (debug ? debug : "");
        if (error)
            g_error_free(error);
        g_free(debug);
    } else {
        LevelReadings::onMessageThunk(bus, message, self);
    }
    return GST_BUS_DROP;
}

}  // namespace

LevelReadings::LevelReadings(GstElement* pipeline) : m_pipeline(pipeline)
{
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, syncHandler, this, nullptr);
    gst_object_unref(bus);
}

// Takes the handler off the bus, as it holds a bare pointer to this object. The pipeline is not
// referenced here, so it must still exist at this point.
LevelReadings::~LevelReadings()
{
    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
}

int LevelReadings::scaleOf(double rmsDb)
{
    // -60 dB and below is silence, each 6 dB above it one step, up to 9.
    if (!std::isfinite(rmsDb) || rmsDb <= -60.0)
        return 0;
    // -57 gives 0.5 and so 0, -30 gives 5, and -3 gives 9.5 and so 9. At 0 dB the result would be
    // 10, which the upper bound brings to 9.
    return std::min(9, std::max(0, int((rmsDb + 60.0) / 6.0)));
}

void LevelReadings::onMessageThunk(void*, void* m, void* self)
{
    auto* message = static_cast<GstMessage*>(m);
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ELEMENT)
        return;
    const GstStructure* s = gst_message_get_structure(message);
    if (!s || !gst_structure_has_name(s, "level") || !GST_MESSAGE_SRC(message))
        return;
    const GValue* rms = gst_structure_get_value(s, "rms");
    if (!rms || !G_VALUE_HOLDS(rms, G_TYPE_VALUE_ARRAY))
        return;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GValueArray* channels = static_cast<GValueArray*>(g_value_get_boxed(rms));
    // Starts at minus infinity, so a message without a usable channel becomes level 0. With
    // channels at -40 and -22 dB, -22 counts and gives 6.
    double loudest = -HUGE_VAL;
    for (guint i = 0; channels && i < channels->n_values; ++i) {
        const GValue* v = g_value_array_get_nth(channels, i);
        if (v && G_VALUE_HOLDS_DOUBLE(v))
            loudest = std::max(loudest, g_value_get_double(v));
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    gchar* name = gst_object_get_name(GST_MESSAGE_SRC(message));
    const QString key = QString::fromUtf8(name);
    g_free(name);
    auto* readings = static_cast<LevelReadings*>(self);
    std::lock_guard<std::mutex> lock(readings->m_mutex);
    Reading& r = readings->m_readings[key];
    r.level = scaleOf(loudest);
    r.at = monotonicMs();
}

int LevelReadings::level(const QString& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_readings.find(name);
    // A reading exactly 1000 ms old still counts, one of 1001 ms does not. The entry stays in the
    // map until forget() or a newer reading.
    if (it == m_readings.end() || monotonicMs() - it->second.at > kStaleMs)
        return 0;
    return it->second.level;
}

void LevelReadings::forget(const QString& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_readings.erase(name);
}

}  // namespace orvjanus
