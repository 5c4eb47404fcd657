// A participant for engine tests: one room object with every module listener set,
// recording each callback as a line of text together with the calling thread.
#pragma once

#include "orv/imaudio.h"
#include "orv/imchat.h"
#include "orv/imscreen.h"
#include "orv/imusermanager.h"
#include "orv/imwhiteboardmodule.h"
#include "orv/imvideo.h"
#include "orv/iroom.h"
#include "orvsim/roomcontrol.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace enginetest {

using namespace kovi::orv;

// Bytes as text, with \xNN for anything that is not printable ASCII.
inline std::string hexData(const char* data, uint32 len)
{
    // The bytes 'A', 0x0a, 0xff become A\x0a\xff. A backslash in the data is printable and is
    // copied unchanged.
    std::string out;
    for (uint32 i = 0; i < len; ++i) {
        // Made unsigned first: where char is signed, 0xff would be negative and c >> 4 could not
        // serve as an index.
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += char(c);
        } else {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            // High digit first: 0x1b gives hex[1] and hex[11], that is "1b".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// One object listens to ten interfaces. The callbacks that record anything turn their arguments
// into one line through add(), and tests then look for those exact lines with has, waitFor or
// events. The word order of a line is therefore part of what tests depend on.
class Client : public IRoom::IListener,
               public IMUserManager::IListener,
               public IMAudio::IListener,
               public IAudioDevice::IListener,
               public IMVideo::IListener,
               public ICameraDevice::IListener,
               public IMChat::IListener,
               public IMScreen::IListener,
               public IMWhiteboardModule::IListener,
               public IMAnnotaionInternal::IListener {
public:
    explicit Client(const std::string& roomId)
    {
        // The room comes first because each module is obtained from it. All listeners are set
        // before anyone can call join, so no callback of the join is missed. The audio device, the
        // camera device and the annotation object have listeners of their own, apart from their
        // modules.
        room = IRoom::obtain(roomId);
        users = IMUserManager::getUserManager(room);
        audio = IMAudio::getAudio(room);
        video = IMVideo::getVideo(room);
        chat = IMChat::getChat(room);
        screen = IMScreen::getScreen(room);
        boards = IMWhiteboardModule::getWhiteboard(room);
        room->setListener(this);
        users->setListener(this);
        audio->setListener(this);
        audio->getAudioDevice()->setListener(this);
        video->setListener(this);
        video->getCameraDevice()->setListener(this);
        chat->setListener(this);
        screen->setListener(this);
        boards->setListener(this);
        boards->getAnnotation()->setListener(this);
    }
    ~Client() override
    {
        // room is null after an explicit release(), so the room is not released twice.
        if (room)
            room->release();
    }

    Result join(const std::string& userId, const std::string& name = std::string())
    {
        id = userId;
        User u;
        u.userId = userId;
        // Without a name the user id serves as the name, and that is what name-bearing events such
        // as "userupdate" are then given.
        u.userName = name.empty() ? userId : name;
        // The return value only says whether the request was accepted; the outcome arrives later
        // as a "join" event.
        return room->join(u, "", 0);
    }

    // Joins and waits for the outcome; true when it was 0.
    bool joinNow(const std::string& userId, const std::string& name = std::string())
    {
        // A request refused at once returns without waiting. A join that fails later records
        // another number, such as "join 5", so this waits out the full timeout and returns false.
        // An older "join 0" in the log would satisfy it immediately, so call clear() before
        // joining again.
        if (join(userId, name) != kOk)
            return false;
        return waitFor("join 0");
    }

    void release()
    {
        // Needs a room that has not been released yet. Only room is reset; the module pointers
        // keep their old values.
        room->release();
        room = nullptr;
    }

    std::vector<std::string> events() const
    {
        // Returns a copy, so callers can walk the list without the lock while callbacks go on
        // adding to it.
        std::lock_guard<std::mutex> l(m_mutex);
        return m_events;
    }
    // The events whose text starts with prefix, in order.
    std::vector<std::string> events(const std::string& prefix) const
    {
        std::vector<std::string> out;
        // An event shorter than the prefix simply does not match. A trailing space in the prefix
        // matters: "mic " finds "mic r-1 1" but not "micplugin m1".
        for (const std::string& e : events())
            if (e.compare(0, prefix.size(), prefix) == 0)
                out.push_back(e);
        return out;
    }
    bool has(const std::string& event) const
    {
        // Compares the whole text, unlike events(prefix).
        const std::vector<std::string> all = events();
        return std::find(all.begin(), all.end(), event) != all.end();
    }
    bool waitFor(const std::string& event, int ms = 3000) const
    {
        // Looks every 2 ms until the deadline. Events recorded before the call count too, so a
        // test waiting for a repeat has to call clear() first. The steady clock keeps the timeout
        // right if the system time changes.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!has(event)) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void clear()
    {
        // Only the texts are dropped. The thread ids stay, so noneOn still covers callbacks from
        // before the clear.
        std::lock_guard<std::mutex> l(m_mutex);
        m_events.clear();
    }
    // True when no callback ran on the given thread (the test's own).
    bool noneOn(std::thread::id thread) const
    {
        // Also true when nothing has been recorded. Callbacks with empty bodies never reach add(),
        // so they are not covered.
        std::lock_guard<std::mutex> l(m_mutex);
        return std::find(m_threads.begin(), m_threads.end(), thread) == m_threads.end();
    }

    // These stay public so that tests can call the modules directly; the constructor fills them
    // in.
    IRoom* room = nullptr;
    IMUserManager* users = nullptr;
    IMAudio* audio = nullptr;
    IMVideo* video = nullptr;
    IMChat* chat = nullptr;
    IMScreen* screen = nullptr;
    IMWhiteboardModule* boards = nullptr;
    std::string id;

protected:
    void add(const std::string& e)
    {
        // Text and thread id are stored under one lock, as callbacks may run on engine threads
        // while the test is reading.
        std::lock_guard<std::mutex> l(m_mutex);
        m_events.push_back(e);
        m_threads.push_back(std::this_thread::get_id());
    }

    // IRoom::IListener
    void onJoinResult(Result r) override { add("join " + std::to_string(r)); }
    void onLeaveIndication(Result reason, const kovi::UserId& from) override
    {
        // With an empty sender the line still ends in a space, as in "leave 0 ", and an exact
        // match has to include it.
        add("leave " + std::to_string(reason) + " " + from);
    }
    void onPublicData(const char* data, uint32 len, const kovi::UserId& from) override
    {
        // Looks at the byte just past the payload, so the sender must supply len + 1 readable
        // bytes. Two bytes "hi" from r-1 give "public r-1 2 hi", with " unterminated" added if no
        // zero byte follows.
        add("public " + from + " " + std::to_string(len) + " " + hexData(data, len) + (data[len] == 0 ? "" : " unterminated"));
    }
    void onPrivateData(const char* data, uint32 len, const kovi::UserId& from) override
    {
        // The same layout as for public data, but without the look at the byte after the payload.
        add("private " + from + " " + std::to_string(len) + " " + hexData(data, len));
    }
    void onAppDataNotify(const kovi::String& key, const kovi::String& value) override
    {
        add("appdata " + key + "=" + value);
    }
    // Records nothing, so tests cannot wait for it.
    void onRoomStatusNotify(int) override {}
    void onConnectionStatus(ConnectionStatus s) override { add("conn " + std::to_string(s)); }

    // IMUserManager::IListener
    void onUserJoinNotify(const User& u) override { add("userjoin " + u.userId); }
    void onUserLeaveNotify(const User& u) override { add("userleave " + u.userId); }
    void onUserUpdateNotify(const User& u) override { add("userupdate " + u.userId + " " + u.userName); }
    void onUserStatusNotify(UserStatus s, const kovi::UserId& u) override
    {
        // Here the user comes before the status, while the result callbacks put the number first.
        add("userstatus " + u + " " + std::to_string(s));
    }
    void onUserDataNotify(const kovi::String& data, const kovi::UserId& from) override
    {
        add("userdata " + from + " " + data);
    }

    // IMAudio::IListener
    void onMicrophoneStatusNotify(MicrophoneStatus s, const kovi::UserId& from) override
    {
        add("mic " + from + " " + std::to_string(s));
    }
    void onAudioLevelMonitorNotify(const AudioInfo& info) override
    {
        // The overall level comes first, then each user in the order of the container: "levels 12
        // u-1=5 u-2=7".
        std::string e = "levels " + std::to_string(info.level);
        for (const auto& item : info.users)
            e += " " + item.first + "=" + std::to_string(item.second);
        add(e);
    }
    void onOpenMicrophoneResult(Result r) override { add("openmic " + std::to_string(r)); }
    void onCloseMicrophoneResult(Result r) override { add("closemic " + std::to_string(r)); }
    void onOpenRemoteMicrophoneResult(Result r, const kovi::UserId& u) override
    {
        // Result before user, as in "remoteopen 0 r-1", which is the reverse of the "mic" line.
        add("remoteopen " + std::to_string(r) + " " + u);
    }
    void onCloseRemoteMicrophoneResult(Result r, const kovi::UserId& u) override
    {
        add("remoteclose " + std::to_string(r) + " " + u);
    }

    // IAudioDevice::IListener
    void onMicrophonePlugin(const Microphone& m) override { add("micplugin " + m.id); }
    void onMicrophonePlugout(const Microphone& m) override { add("micplugout " + m.id); }
    void onSpeakerPlugin(const Speaker& s) override { add("speakerplugin " + s.id); }
    void onSpeakerPlugout(const Speaker& s) override { add("speakerplugout " + s.id); }
    void onMicrophoneVolumeChanged(uint32 v) override { add("micvolume " + std::to_string(v)); }
    void onSpeakerVolumeChanged(uint32 v) override { add("speakervolume " + std::to_string(v)); }

    // IMVideo::IListener
    void onCameraStatusNotify(CameraStatus s, const kovi::DeviceId& id) override
    {
        // Status first and device id second, the same order as the subscribe and publish results
        // below.
        add("camstatus " + std::to_string(s) + " " + id);
    }
    void onCameraDataNotify(int, const kovi::String&, const kovi::DeviceId&) override {}
    void onPublishCameraNotify(const Camera& c) override { add("publish " + c.id); }
    void onUnpublishCameraNotify(const Camera& c) override { add("unpublish " + c.id); }
    void onSubscribeResult(Result r, const kovi::DeviceId& id) override
    {
        add("subscribe " + std::to_string(r) + " " + id);
    }
    void onUnsubscribeResult(Result r, const kovi::DeviceId& id) override
    {
        add("unsubscribe " + std::to_string(r) + " " + id);
    }
    void onPublishLocalResult(Result r, const kovi::DeviceId& id) override
    {
        add("publocal " + std::to_string(r) + " " + id);
    }
    void onUnpublishLocalResult(Result r, const kovi::DeviceId& id) override
    {
        add("unpublocal " + std::to_string(r) + " " + id);
    }

    // ICameraDevice::IListener
    void onCameraPlugin(const Camera& c) override { add("camplugin " + c.id); }
    void onCameraPlugout(const Camera& c) override { add("camplugout " + c.id); }

    // IMChat::IListener
    void onPublicMessage(const Message& m) override { add("chat " + m.senderId + " " + m.senderName + ": " + m.text); }
    void onPrivateMessage(const Message& m) override
    {
        // A prefix of its own, so that a search for "chat " does not pick up private messages.
        add("privchat " + m.senderId + " " + m.senderName + ": " + m.text);
    }

    // IMScreen::IListener
    void onScreenStatusNotify(ScreenStatus s, const kovi::DeviceId& id) override
    {
        add("screenstatus " + std::to_string(s) + " " + id);
    }
    void onScreenDataNotify(int, const kovi::String&, const kovi::DeviceId&) override {}
    void onPublishScreenNotify(const ScreenWindow& w) override { add("screenpublish " + w.id); }
    void onUnpublishScreenNotify(const ScreenWindow& w) override { add("screenunpublish " + w.id); }
    void onSubscribeScreenResult(Result r, const kovi::DeviceId& id) override
    {
        add("subscreen " + std::to_string(r) + " " + id);
    }
    void onUnsubscribeScreenResult(Result r, const kovi::DeviceId& id) override
    {
        add("unsubscreen " + std::to_string(r) + " " + id);
    }
    void onPublishScreenResult(Result r, const kovi::DeviceId& id) override
    {
        add("pubscreen " + std::to_string(r) + " " + id);
    }
    void onUnpublishScreenResult(Result r, const kovi::DeviceId& id) override
    {
        add("unpubscreen " + std::to_string(r) + " " + id);
    }

    // IMWhiteboardModule::IListener
    void onCreateBoardNotify(const Whiteboard& b) override { add("boardcreate " + b.id + " " + b.owner); }
    void onRemoveBoardNotify(const BoardId& id) override { add("boardremove " + id); }
    void onUpdateBoardNotify(const Whiteboard& b) override { add("boardupdate " + b.id); }
    void onShareBoardNotify(const Whiteboard& b) override { add("boardshare " + b.id); }
    void onCloseBoardNotify(const BoardId& id) override { add("boardclose " + id); }
    // The file name is empty when none is given, which leaves "savebmp 1 " with a space at the
    // end.
    void onSaveBmpNotify(Result r, const std::string& f) override { add("savebmp " + std::to_string(r) + " " + f); }

    // IMAnnotaionInternal::IListener
    void onAnnotationAddNotifiy(const BoardId& id, void*) override { add("annotation " + id); }
    void onAnnotationDelNotifiy(const BoardId& id, const AnnotationId& a) override { add("annotdel " + id + " " + a); }
    void onAnnotationUpdateNotifiy(const BoardId& id, const AnnotationId& a, void*) override
    {
        add("annotupdate " + id + " " + a);
    }
    void onAnnotationAddNotifiyStr(const BoardId& id, const std::string& a) override { add("annotadd " + id + " " + a); }
    void onAnnotationUpdateNotifiyStr(const BoardId& id, const AnnotationId& a, const std::string&) override
    {
        // The same text as the pointer form above, so an update reported through both callbacks
        // appears as two equal lines.
        add("annotupdate " + id + " " + a);
    }
    void onAnnotaionClearNotfiy(const BoardId& id, const std::string&) override { add("annotclear " + id); }

private:
    // Mutable because the const readers lock it as well.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
    // Filled in step with m_events but never cleared, so after clear() the two lists no longer
    // line up by index.
    std::vector<std::thread::id> m_threads;

};

inline void settle(int ms = 60)
{
    // Hands over to the room simulation's own settle; 60 is merely the default for callers that
    // give no time.
    orvsim::RoomControl::instance().settle(ms);
}

}  // namespace enginetest
