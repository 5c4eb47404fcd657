// The entries of a video tile's context menu: chosen by the local role and whether
// the tile shows the local user, then by the media, centre and focus states.
#pragma once

#include <QPoint>
#include <QString>
#include <QVector>

struct VideoMenuState {
    bool host = false;      // the local participant is host
    bool ownTile = false;   // the tile shows the local user
    bool cameraOn = false;  // own tile: the own camera; other tile: a published camera
    bool micOn = false;     // own tile: the own microphone; other tile: that user's
    bool locked = false;    // the tile is the one locked in the centre locally
    bool focused = false;   // the tile is the focus video
    bool hasDevice = false; // own tile: the tile's device id is not empty
};

struct VideoMenuEntry {
    QString key;      // the text key of the entry
    QString slot;     // the room window's slot it reaches, with its signature
    bool checkable = false;
    bool operator==(const VideoMenuEntry& o) const { return key == o.key && slot == o.slot && checkable == o.checkable; }
};

// The entries in menu order.
QVector<VideoMenuEntry> video_menu_entries(const VideoMenuState& state);

// Where the menu opens for a pointer at cursor (global): at the pointer, or left of
// it when a menu of that width would pass windowRight, the room window's right edge.
QPoint video_menu_position(const QPoint& cursor, int menuWidth, int windowRight);
