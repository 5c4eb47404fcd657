// The sound levels a pipeline's level elements measure, kept as the newest reading
// per element name and read from any thread. Levels are on the room's scale: 0
// (silence) to 9 (loud).
#pragma once

#include <QString>

#include <map>
#include <mutex>

typedef struct _GstElement GstElement;

namespace orvjanus {

class LevelReadings {
public:
    // Takes every message of pipeline's bus: the levels are kept, errors logged, the
    // rest dropped. Made once per pipeline, before it plays.
    explicit LevelReadings(GstElement* pipeline);
    ~LevelReadings();
    LevelReadings(const LevelReadings&) = delete;
    LevelReadings& operator=(const LevelReadings&) = delete;

    // The newest level of the element named name; 0 when it measured nothing lately.
    int level(const QString& name) const;
    void forget(const QString& name);

    // A reading in decibels below full scale (RMS) on the room's scale.
    static int scaleOf(double rmsDb);

private:
    struct Reading {
        int level = 0;
        qint64 at = 0;  // ms, monotonic
    };
public:
    // The bus's sync handler (a streaming thread).
    static void onMessageThunk(void* bus, void* message, void* self);

private:

    GstElement* m_pipeline;
    mutable std::mutex m_mutex;
    std::map<QString, Reading> m_readings;
};

}  // namespace orvjanus
