// The process-wide configuration store over custom/setting.ini.
#pragma once

#include "webclient/replyrecords.h"

#include <QString>
#include <QVariant>
#include <string>

class CAppSettings {
public:
    struct CaptureFormat {
        int width = 0;
        int height = 0;
        int fps = 0;
        int fourth = 0;
    };

    // The store, created and loaded on the first call; never destroyed.
    static CAppSettings* instance();

    bool load();
    void saveValue(const QString& key, const QVariant& value);

    // Accessors (memory only).
    QString getToken() const { return m_token; }
    QString getSiteId() const { return m_siteId; }
    QString getInitSite() const { return m_initSite; }
    QString getRoomId() const { return m_roomId; }
    QString getUserId() const { return m_userId; }
    QString getAppScheme() const { return m_appScheme; }
    QString getSessionId() const { return m_sessionId; }
    bool mediaUseTls() const { return m_mediaUseTls; }
    bool isUserNext() const { return m_isUserNext; }
    bool isOpenVideo() const { return m_isOpenVideo; }
    bool isOpenAudio() const { return m_isOpenAudio; }
    bool isAutoLogin() const { return m_isAutoLogin; }
    bool onlyRecordAudio() const { return m_onlyRecordAudio; }
    bool attachThumbnailToRecord() const { return m_attachThumbnail; }
    bool attachTimestampToRecord() const { return m_attachTimestamp; }
    int getVideoWidth() const { return m_capture.width; }
    int getVideoHeight() const { return m_capture.height; }
    int getRenderScalingType() const { return m_renderScalingType; }
    int audioRecordType() const { return m_audioRecordType; }
    int recordType() const { return m_recordType; }
    int getCenterQuality() const { return m_centerQuality; }
    int getGalleryQuality() const { return m_galleryQuality; }
    int getThumbnailQuality() const { return m_thumbnailQuality; }
    int getVideoCodec() const { return m_videoCodec; }
    // The configured video bit rate range in kbit/s; 0 or less: not set.
    int minVideoBitrate() const { return m_minVideoBitrate; }
    int maxVideoBitrate() const { return m_maxVideoBitrate; }
    std::string getAudioCodec() const { return m_audioCodec; }
    const QString& recordedFilesPath() const { return m_recordedFilesPath; }
    // The RTMP address cloud recordings publish to ("setting/cloudRecordUrl").
    QString cloudRecordUrl() const;
    CaptureFormat getCaptureFormat() const { return m_capture; }
    ParamInfo& getRoomParams() { return m_roomParams; }
    bool isRoomLocked() const { return m_roomParams.is_lock; }
    bool onlyHostInviteDevice() const { return m_roomParams.only_host_invite_device; }
    bool roomHasPassword() const { return m_roomParams.is_have_password; }
    QString roomPassword() const { return m_roomParams.room_password; }

    // Setters that write their key at once.
    void setRoomId(const QString& roomId);
    void setIsUserNext(bool value);
    void setIsOpenVideo(bool value);
    void setIsOpenAudio(bool value);
    void setIsAutoLogin(bool value);
    void setAudioRecordType(int value);
    void setOnlyRecordAudio(bool value);
    void setRecordType(int value);
    void setAttachThumbnailToRecord(bool value);
    void setAttachTimestampToRecord(bool value);
    void setRecordedFilesPath(const QString& folder);

    // Setters for the run only.
    void setSiteId(const QString& siteId);
    void setSessionId(const QString& sessionId) { m_sessionId = sessionId; }
    void setToken(const QString& token) { m_token = token; }
    void setRoomLocked(bool locked) { m_roomParams.is_lock = locked; }
    void updateParams(const ParamInfo& params);

    // Engine helpers.
    void setSdkLogParams(const QString& folder);
    void setVideoCaptureParams(CaptureFormat format);
    void setVideoCaptureParams(int width, int height, int fps, int fourth);
    QString engineErrorText(const QString& message, int code) const;

    // The server address used when "setting/init_site" is empty.
    static QString defaultInitSite();
    // The recordings folder used when none is stored or the stored one is gone:
    // "custom/RecordFiles" in the application directory.
    static QString defaultRecordedFilesPath();
    // The stored recordings folder, or the default one when none is stored.
    QString recordingsFolder() const;

private:
    CAppSettings() = default;
    QString filePath() const;
    // A setter's write-through: keeps value in field and stores `stored` under key,
    // unless the value is unchanged.
    template <typename T>
    void writeThrough(T& field, const T& value, const char* key, const QVariant& stored)
    {
        if (value == field)
            return;
        field = value;
        saveValue(key, stored);
    }

    QString m_token, m_sessionId;
    QString m_logLevel, m_initSite, m_roomId, m_userId, m_appScheme, m_siteId;
    QString m_recordedFilesPath;
    QString m_cloudRecordUrl;
    bool m_mediaUseTls = false, m_isUserNext = false, m_isOpenAudio = false, m_isOpenVideo = false;
    bool m_isAutoLogin = false, m_onlyRecordAudio = false, m_attachThumbnail = false, m_attachTimestamp = false;
    int m_renderScalingType = 0, m_audioRecordType = 0, m_recordType = 0;
    int m_centerQuality = 1, m_galleryQuality = 1, m_thumbnailQuality = 1;
    int m_videoCodec = 0;
    std::string m_audioCodec;
    int m_fileWidth = 640, m_fileHeight = 480, m_fileFps = 20;  // capture size as the load settled it
    CaptureFormat m_capture;
    int m_minVideoBitrate = 0;
    int m_maxVideoBitrate = 0;
    ParamInfo m_roomParams;
};
