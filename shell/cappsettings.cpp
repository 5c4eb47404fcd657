/*
 * Keeps the settings of one INI file in memory and passes the media options among them to the
 * engine. instance() builds the store and runs load(), which fills the fields, puts defaults in
 * place of missing values and sets engine options. The persisting setters change field and file
 * together. updateParams later lays a room's parameters over the loaded ones for the run, without
 * writing the file, and falls back to the loaded capture size when the room does not force its
 * own. The engine receives a capture size through setVideoCaptureParams.
 */
#include "shell/cappsettings.h"

#include "shell/apputils.h"

#include "orv/iorvengine.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUuid>

using kovi::orv::IORVEngine;

namespace {

CAppSettings* g_settings = nullptr;

// Matching is exact and case-sensitive: "mid" gives 2, while "Mid", an empty text or any unknown
// word gives 1, the same as "low".
int quality_of(const QString& text)
{
    if (text == QLatin1String("low"))
        return 1;
    if (text == QLatin1String("high"))
        return 4;
    if (text == QLatin1String("mid"))
        return 2;
    return 1;
}

// Names match in lower case only, and anything else counts as h264: "vp9" gives 2, "VP9" gives 1.
// load() does not come through here; it reads the number itself from the file, where a missing key
// gives 0, the number of vp8.
int codec_of(const QString& name)
{
    if (name == QLatin1String("h264"))
        return 1;
    if (name == QLatin1String("vp8"))
        return 0;
    if (name == QLatin1String("vp9"))
        return 2;
    if (name == QLatin1String("h265"))
        return 3;
    return 1;
}

}  // namespace

CAppSettings* CAppSettings::instance()
{
    if (!g_settings) {
        // The pointer is set before load() runs, so a call of instance() made during the load gets
        // this object instead of creating another.
        g_settings = new CAppSettings;
        g_settings->load();
    }
    return g_settings;
}

QString CAppSettings::defaultInitSite()
{
    return QStringLiteral("http://127.0.0.1:18080");
}

QString CAppSettings::filePath() const
{
    return app_dir_path() + "custom/setting.ini";
}

bool CAppSettings::load()
{
    // A missing file is no error: the values then come back empty, toInt() makes 0 of them and
    // toBool() false, and the defaults below step in.
    QSettings ini(filePath(), QSettings::IniFormat);
    // "setting/accessKey", "setting/secretKey" and "setting/outgoingPass" are never
    // read: nothing uses them and secrets are not kept in memory without need.
    m_logLevel = ini.value("setting/loglevel").toString();
    m_initSite = ini.value("setting/init_site").toString();
    if (m_initSite.isEmpty())
        m_initSite = defaultInitSite();
    m_mediaUseTls = ini.value("setting/mediausedtls").toInt() != 0;
    m_roomId = ini.value("setting/roomid").toString();
    m_userId = ini.value("setting/userid").toString();
    if (m_userId.isEmpty())
        m_userId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_appScheme = ini.value("setting/app_scheme").toString();
    if (m_appScheme.isEmpty())
        m_appScheme = QStringLiteral("wv");

    m_fileWidth = 640;
    m_fileHeight = 480;
    m_fileFps = 20;
    m_minVideoBitrate = ini.value("setting/minVideoBitrate").toInt();
    m_maxVideoBitrate = ini.value("setting/maxVideoBitrate").toInt();
    const int width = ini.value("setting/videoWidth").toInt();
    const int height = ini.value("setting/videoHeight").toInt();
    const int fps = ini.value("setting/videoFrameRate").toInt();
    // Width and height count only as a pair: 1280 without a height keeps 640x480 at 20, and the
    // stored frame rate is ignored too. With both present the rate is taken as it stands, 0 when
    // its key is missing.
    if (width != 0 && height != 0) {
        m_fileWidth = width;
        m_fileHeight = height;
        m_fileFps = fps;
    }
    // m_capture may be replaced by a room's size; the m_file fields keep the loaded one so that
    // updateParams can return to it.
    m_capture = CaptureFormat{m_fileWidth, m_fileHeight, m_fileFps, 0};

    IORVEngine* engine = IORVEngine::Instance();
    int subscribeQuality = ini.value("setting/subscribeQuality").toInt();
    // Options 4 and 2 are sent only for a positive value, which leaves the engine's own setting
    // alone when the key is missing. Options 27 and 6 below are sent in any case, as false and 0
    // when nothing is stored.
    if (subscribeQuality > 0)
        engine->setOption(4, &subscribeQuality);
    int publishedQuality = ini.value("setting/publishedQuality").toInt();
    if (publishedQuality > 0)
        engine->setOption(2, &publishedQuality);
    bool renderUseCapture = ini.value("setting/renderusecapture").toInt() != 0;
    engine->setOption(27, &renderUseCapture);
    m_videoCodec = ini.value("setting/videoCodec").toInt();
    engine->setOption(6, &m_videoCodec);
    m_audioCodec = ini.value("setting/audioCodec").toString().toUtf8().toStdString();
    // Other values send nothing rather than false, so loading again does not take back a flag set
    // earlier.
    if (ini.value("setting/publishOption").toInt() == 2) {
        bool flag = true;
        engine->setOption(5, &flag);
    }

    m_renderScalingType = ini.value("setting/renderScalingType").toInt();
    // The same keys as m_minVideoBitrate and m_maxVideoBitrate: these copies are replaced with the
    // rest of m_roomParams in updateParams, while those two keep the file's values.
    m_roomParams.min_bandwidth = ini.value("setting/minVideoBitrate").toInt();
    m_roomParams.max_bandwidth = ini.value("setting/maxVideoBitrate").toInt();
    m_isUserNext = ini.value("setting/isUserNext").toInt() != 0;
    m_isOpenAudio = ini.value("setting/isOpenAudio").toInt() != 0;
    m_isOpenVideo = ini.value("setting/isOpenVideo").toInt() != 0;
    m_isAutoLogin = ini.value("setting/isAutoLogin").toInt() != 0;
    // Read with toBool() because its setter stores a bool, which the INI file holds as the word
    // "true" or "false"; toInt() would make 0 of either.
    m_onlyRecordAudio = ini.value("setting/onlyRecordAudio").toBool();
    m_recordedFilesPath = ini.value("setting/scRecordedFilesPath").toString();
    m_cloudRecordUrl = ini.value("setting/cloudRecordUrl").toString();
    m_audioRecordType = ini.value("setting/audioRecordType").toInt();
    m_recordType = ini.value("setting/recordType").toInt();
    m_attachThumbnail = ini.value("setting/attachThumbnailToRecord").toBool();
    m_attachTimestamp = ini.value("setting/attachTimestampToRecord").toBool();
    m_siteId = ini.value("setting/site_id").toString();
    if (m_siteId.isEmpty())
        m_siteId = QStringLiteral("1");
    return true;
}

void CAppSettings::saveValue(const QString& key, const QVariant& value)
{
    // The change reaches the file at the latest when this local object is destroyed on return. The
    // field in memory is not touched, so a caller that needs both in step goes through a setter.
    QSettings ini(filePath(), QSettings::IniFormat);
    ini.setValue(key, value);
}

void CAppSettings::setRoomId(const QString& roomId)
{
    writeThrough(m_roomId, roomId, "setting/roomid", roomId);
}

void CAppSettings::setIsUserNext(bool value)
{
    // Stored as 1 or 0 because load() reads this key with toInt(), for which the word "true" would
    // be 0.
    writeThrough(m_isUserNext, value, "setting/isUserNext", value ? 1 : 0);
}

void CAppSettings::setIsOpenVideo(bool value)
{
    writeThrough(m_isOpenVideo, value, "setting/isOpenVideo", value ? 1 : 0);
}

void CAppSettings::setIsOpenAudio(bool value)
{
    writeThrough(m_isOpenAudio, value, "setting/isOpenAudio", value ? 1 : 0);
}

void CAppSettings::setIsAutoLogin(bool value)
{
    writeThrough(m_isAutoLogin, value, "setting/isAutoLogin", value ? 1 : 0);
}

void CAppSettings::setAudioRecordType(int value)
{
    writeThrough(m_audioRecordType, value, "setting/audioRecordType", value);
}

void CAppSettings::setOnlyRecordAudio(bool value)
{
    writeThrough(m_onlyRecordAudio, value, "setting/onlyRecordAudio", value);
}

void CAppSettings::setRecordType(int value)
{
    writeThrough(m_recordType, value, "setting/recordType", value);
}

void CAppSettings::setAttachThumbnailToRecord(bool value)
{
    writeThrough(m_attachThumbnail, value, "setting/attachThumbnailToRecord", value);
}

void CAppSettings::setAttachTimestampToRecord(bool value)
{
    writeThrough(m_attachTimestamp, value, "setting/attachTimestampToRecord", value);
}

void CAppSettings::setRecordedFilesPath(const QString& folder)
{
    if (folder == m_recordedFilesPath)
        return;
    // An empty path or one that is not an existing folder is replaced by the default, and the
    // default is what gets stored. The value kept can thus differ from the argument; read it back
    // through recordedFilesPath().
    const QString usable = folder.isEmpty() || !QFileInfo(folder).isDir() ? defaultRecordedFilesPath() : folder;
    m_recordedFilesPath = usable;
    saveValue("setting/scRecordedFilesPath", usable);
}

QString CAppSettings::cloudRecordUrl() const
{
    return m_cloudRecordUrl.isEmpty() ? QStringLiteral("rtmp://127.0.0.1:1935/live/record") : m_cloudRecordUrl;
}

QString CAppSettings::defaultRecordedFilesPath()
{
    return app_dir_path() + "custom/RecordFiles";
}

QString CAppSettings::recordingsFolder() const
{
    return m_recordedFilesPath.isEmpty() ? defaultRecordedFilesPath() : m_recordedFilesPath;
}

void CAppSettings::setSiteId(const QString& siteId)
{
    if (siteId != m_siteId)
        m_siteId = siteId;
}

void CAppSettings::updateParams(const ParamInfo& params)
{
    // Replaces the whole record, including the lock state that setRoomLocked may have changed
    // since the last call.
    m_roomParams = params;
    m_videoCodec = codec_of(params.video_codec);
    IORVEngine::Instance()->setOption(6, &m_videoCodec);
    m_audioCodec = params.audio_codec.toUtf8().toStdString();
    qDebug() << "UpdateParams ,minVideoBitrate= " << m_roomParams.min_bandwidth << ",maxVideoBitrate="
             << m_roomParams.max_bandwidth;

    const QStringList size = params.resolution.split('*');
    // "1280*720" splits into 1280 and 720. A text without "*" gives one part and leaves m_capture
    // as it was, whereas two parts that are unusable or not forced put the loaded size back.
    if (size.size() > 1) {
        bool okWidth = false, okHeight = false;
        const int width = size.at(0).toInt(&okWidth);
        const int height = size.at(1).toInt(&okHeight);
        // A size that does not read as two positive numbers keeps the settings' size.
        if (params.force_used && okWidth && okHeight && width > 0 && height > 0) {
            // Only stored here: the engine is not told until setVideoCaptureParams is called with
            // it.
            m_capture = CaptureFormat{width, height, params.frame_rate, 0};
            qDebug() << "UpdateParams,force use" << width << "," << height << "," << params.frame_rate;
        } else {
            m_capture = CaptureFormat{m_fileWidth, m_fileHeight, m_fileFps, 0};
        }
    }

    m_centerQuality = quality_of(params.videoquality_center);
    m_galleryQuality = quality_of(params.videoquality_gallery);
    m_thumbnailQuality = quality_of(params.videoquality_thumbnail);
}

void CAppSettings::setSdkLogParams(const QString& folder)
{
    const std::string level = m_logLevel.toUtf8().toStdString();
    // The name is appended directly, so folder must end in "/". The level is the text load() read,
    // empty when the key is missing.
    const QString file =
        folder + "orv_demo_" + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hhmmss")) + ".log";
    IORVEngine::setLogParams(level, file.toUtf8().toStdString());
}

void CAppSettings::setVideoCaptureParams(CaptureFormat format)
{
    // Option 1 gets the address of four ints in the order width, height, rate, fourth; the array
    // fixes that order whatever the struct's layout.
    const int record[4] = {format.width, format.height, format.fps, format.fourth};
    IORVEngine::Instance()->setOption(1, record);
}

void CAppSettings::setVideoCaptureParams(int width, int height, int fps, int fourth)
{
    setVideoCaptureParams(CaptureFormat{width, height, fps, fourth});
}

QString CAppSettings::engineErrorText(const QString& message, int code) const
{
    // For code 5 the result is the message, " 错误码：5", then " 错误信息：" and the engine's own text for
    // 5.
    return message + QString::fromUtf8(" 错误码：") + QString::number(code) + QString::fromUtf8(" 错误信息：")
           + QString::fromUtf8(IORVEngine::getErrorMessage(code).c_str());
}
