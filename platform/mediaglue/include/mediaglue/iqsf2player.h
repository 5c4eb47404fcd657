// The recording converter's library: turns a ".qsf" mix recording (Matroska, as the
// meeting engine writes it) into an MP4 file (H.264 through libx264 where
// libavcodec has it, else MPEG-4 Part 2; AAC sound) on a thread of its own.
#pragma once

#include <string>

// Releases what IQsf2Player::create made.
class IQsfTransfer {
public:
    // Stops a conversion still running (as stop() does) and frees the object;
    // null does nothing.
    static void destroy(IQsfTransfer* transfer);

protected:
    virtual ~IQsfTransfer() = default;
};

// Progress of a conversion on the conversion's thread; opaque is the converter
// object that reports. Never called once stop() or destroy() returned.
typedef void (*QsfProgressCallback)(void* opaque, int progress);

class IQsf2Player : public IQsfTransfer {
public:
    // A converter for the recording at path (UTF-8); null when the file cannot be
    // read as a recording of this system. The second argument is reserved (false).
    static IQsf2Player* create(const std::string& path, bool reserved);
    // How far the recording at path (UTF-8) was written (QsfRecordingState): its
    // recorder may still be writing it, or may have ended without completing it.
    static int recordingState(const std::string& path);

    // Begins the conversion; true when it runs. The progress goes from 0 to scale
    // (100 for percent; 0 or less counts as 100), each value reported once.
    virtual bool start(QsfProgressCallback callback, int scale) = 0;
    // Ends the conversion; an unfinished output is removed. Returns once the
    // conversion's thread is done.
    virtual void stop() = 0;
    // True while the conversion runs.
    virtual bool isRunning() = 0;
    // The output without its extension (UTF-8); ".mp4" is added. It is written under
    // a temporary name beside it and takes its name only once complete.
    virtual void setOutputPath(const std::string& path) = 0;
    // 0: H.264 (MPEG-4 Part 2 where libx264 is missing); 1: MPEG-4 Part 2.
    virtual void setConvertOption1(int codec) = 0;
    // 1: the recording's date and time are drawn into the picture's lower right corner.
    virtual void setTimestampEnabled(int enabled) = 0;
    // 1: the sound is converted too; 0: picture only.
    virtual void setConvertOption3(int withSound) = 0;
    // 1: an existing output file is replaced; 0: it makes the conversion fail.
    virtual void setConvertOption4(int replace) = 0;

    // Once isRunning() is false: 0 when the output was written completely,
    // otherwise the cause (QsfResult).
    virtual int result() = 0;
};

// Results of a conversion.
enum QsfResult {
    QsfOk = 0,
    QsfNotStarted = 1,  // not started, or still running
    QsfStopped = 2,     // stopped before its end
    QsfNoOutput = 3,    // no output path, or the output exists and may not be replaced
    QsfWriteFailed = 4, // the MP4 could not be written
    QsfReadFailed = 5,  // the recording could not be read
};

// How far a recording was written.
enum QsfRecordingState {
    QsfRecordingComplete = 0,  // completed by its recorder (or nothing more is known)
    QsfRecordingWriting = 1,   // its recorder still writes it: not to be converted yet
    QsfRecordingCutShort = 2,  // its recorder ended without completing it (it died); what it holds converts
};
