// Writing pictures and sound into a container with libavformat and libavcodec.
#include "orvmedia/media.h"

#include "avhelpers.h"
#include "matroskapatcher.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvmedia {

// Encodes pictures and interleaved 16-bit sound with libavcodec, muxes the packets into one file,
// and supplies the timing for whoever feeds it. MediaWriter::open() builds the encoders, the file
// and the header in that order; writeVideo() hands each picture straight to its encoder,
// writeAudio() collects samples in a fifo until a codec frame is full, and close() drains both and
// writes the trailer. Impl holds the state they share, and its failed flag blocks further writes
// until the next open(). FrameClock turns elapsed time, less pauses, into frame and sample
// numbers, from which paceMix() times its producer.
Picture Picture::bgra(const std::uint8_t* bits, int width, int height, int stride)
{
    Picture p;
    p.format = PixelFormat::Bgra;
    p.width = width;
    p.height = height;
    // Only the pointer is kept, so the caller's pixels must outlive the Picture.
    p.data[0] = bits;
    p.stride[0] = stride;
    return p;
}

// The converter takes a file as a recording only when this tag's value begins with "mix ".
const char* const kRecordingTag = "ORV_RECORDING";
// The converter reads this value as milliseconds since the epoch and draws the time stamp from it.
const char* const kRecordingStartTag = "ORV_START";

// FFV1 and PCM both store their input without loss, so a later conversion starts from unspoiled
// pictures and sound.
WriterSettings mixRecordingSettings(const std::string& path, int width, int height, int fps)
{
    WriterSettings s;
    s.path = path;
    s.container = "matroska";
    s.video = VideoCodec::Ffv1;
    s.width = width;
    s.height = height;
    s.fps = fps;
    s.audio = AudioCodec::Pcm16;
    s.sampleRate = 48000;
    s.channels = 1;
    s.crashSafe = true;
    // Only the kind of recording is tagged here; a start time under kRecordingStartTag has to be
    // added by the caller before open().
    s.tags = {{kRecordingTag, "mix 1"}};
    return s;
}

// Makes the same lookup as videoEncoder(), so the answer tells whether a request for H264 stays
// H264 or falls back to MPEG-4.
bool hasH264Encoder()
{
    return avcodec_find_encoder_by_name("libx264") != nullptr;
}

namespace {

// Reports through used which codec was really picked, because the encoder options must match that
// one and not the request.
const AVCodec* videoEncoder(VideoCodec codec, VideoCodec* used)
{
    *used = codec;
    switch (codec) {
    case VideoCodec::H264:
        // Looked up by name and not by codec id, since openVideo() sets options such as preset and
        // crf that belong to libx264.
        if (const AVCodec* c = avcodec_find_encoder_by_name("libx264"))
            return c;
        *used = VideoCodec::Mpeg4;
        return avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    case VideoCodec::Mpeg4:
        return avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    case VideoCodec::Ffv1:
        return avcodec_find_encoder(AV_CODEC_ID_FFV1);
    case VideoCodec::Mjpeg:
        return avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    case VideoCodec::None:
        break;
    }
    return nullptr;
}

const AVCodec* audioEncoder(AudioCodec codec)
{
    switch (codec) {
    case AudioCodec::Aac:
        return avcodec_find_encoder(AV_CODEC_ID_AAC);
    case AudioCodec::Mp3:
        return avcodec_find_encoder(AV_CODEC_ID_MP3);
    case AudioCodec::Pcm16:
        return avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    case AudioCodec::None:
        break;
    }
    return nullptr;
}

// Every format other than Yuv420p is treated as BGRA, so a new PixelFormat value needs its own
// case here.
AVPixelFormat avFormat(PixelFormat f)
{
    return f == PixelFormat::Yuv420p ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_BGRA;
}

}  // namespace

struct MediaWriter::Impl {
    WriterSettings s;
    std::string error;
    AVFormatContext* fmt = nullptr;
    // Doubles as the "is open" flag: set once the header is out, cleared by release().
    bool headerWritten = false;
    // Stays set after the first error, through close(), until the next open().
    bool failed = false;

    VideoCodec usedVideo = VideoCodec::None;
    AVCodecContext* venc = nullptr;
    AVStream* vstream = nullptr;
    AVFrame* vframe = nullptr;
    SwsContext* sws = nullptr;
    // The highest picture index taken so far; -1 lets index 0 be the first.
    std::int64_t lastIndex = -1;
    std::int64_t vcount = 0;

    AVCodecContext* aenc = nullptr;
    AVStream* astream = nullptr;
    AVFrame* aframe = nullptr;
    SwrContext* swr = nullptr;
    AVAudioFifo* fifo = nullptr;
    int aframeSize = 0;
    // Time stamp of the next sound frame, in samples per channel already sent to the encoder; it
    // trails acount by what the fifo still holds.
    std::int64_t apts = 0;
    std::int64_t acount = 0;
    AVPacket* pkt = nullptr;

    // The file as the writer holds it: under an exclusive lock that tells readers it
    // is being written, and for keeping its length current.
    int markFd = -1;
    MatroskaPatcher patcher;
    std::chrono::steady_clock::time_point lastCheckpoint;

    ~Impl() { release(); }

    // About once a second the length in the file's head follows what is on disk.
    bool checkpoint()
    {
        // The patcher is attached only for crash-safe Matroska files; for the others there is
        // nothing to keep current.
        if (!patcher.isAttached())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastCheckpoint < std::chrono::seconds(1))
            return true;
        lastCheckpoint = now;
        // The duration of one picture in milliseconds, 40 at 25 fps. Without video it is 20 ms,
        // which is also the sound frame length openAudio() picks for codecs without a fixed one.
        const double frameMs = venc ? 1000.0 / s.fps : 20.0;
        return patcher.update(frameMs) || fail("cannot write to the file", AVERROR(errno));
    }

    // Returns false so that callers can record the cause and leave in one statement. A nonzero
    // code adds libav's text for it.
    bool fail(const std::string& what, int code = 0)
    {
        error = code ? what + ": " + averror(code) : what;
        failed = true;
        return false;
    }

    // A failed open: what it made is freed.
    bool abandon(const std::string& what, int code = 0)
    {
        // Releasing first is fine for the message, because release() leaves error and failed
        // alone.
        release();
        return fail(what, code);
    }

    // Frees whatever exists and may run at any stage, also twice, since each pointer is null
    // afterwards. The counters, the error and the failed flag survive, so they can still be read
    // after close().
    void release()
    {
        if (fmt) {
            // The I/O context must be closed before the format context that points to it is freed.
            // Closing it here also puts the last bytes into the file before the lock is dropped
            // below.
            if (!(fmt->oformat->flags & AVFMT_NOFILE) && fmt->pb)
                avio_closep(&fmt->pb);
            avformat_free_context(fmt);
            fmt = nullptr;
        }
        avcodec_free_context(&venc);
        avcodec_free_context(&aenc);
        av_frame_free(&vframe);
        av_frame_free(&aframe);
        av_packet_free(&pkt);
        sws_freeContext(sws);
        sws = nullptr;
        swr_free(&swr);
        if (fifo) {
            av_audio_fifo_free(fifo);
            fifo = nullptr;
        }
        // The patcher works on markFd, so it is reset before that descriptor is closed.
        patcher = MatroskaPatcher();
        if (markFd >= 0) {
            ::close(markFd);  // the lock goes with it
            markFd = -1;
        }
        headerWritten = false;
    }

    // Needs fmt to exist already, because the container decides about global headers and owns the
    // new stream. On failure the half-built parts stay in Impl, and open() releases them.
    bool openVideo()
    {
        const AVCodec* codec = videoEncoder(s.video, &usedVideo);
        if (!codec)
            return fail("no encoder for the video codec");
        if (s.width <= 0 || s.height <= 0 || s.fps <= 0)
            return fail("invalid picture size or frame rate");
        venc = avcodec_alloc_context3(codec);
        // 4:2:0 chroma has one sample for two pixels in each direction, so the size is rounded
        // down to even: 641 becomes 640. writeVideo() scales pictures of the odd size to fit.
        venc->width = s.width & ~1;
        venc->height = s.height & ~1;
        // One tick is one picture, so a picture's index serves directly as its time stamp.
        venc->time_base = AVRational{1, s.fps};
        venc->framerate = AVRational{s.fps, 1};
        // Without a given interval a key frame comes once a second.
        venc->gop_size = s.keyInterval > 0 ? s.keyInterval : s.fps;
        venc->pix_fmt = usedVideo == VideoCodec::Mjpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
        // Zero lets libavcodec choose the number of threads.
        venc->thread_count = 0;
        AVDictionary* opts = nullptr;
        // Chosen by the codec really used, so an H264 request that fell back gets the MPEG-4
        // settings.
        switch (usedVideo) {
        case VideoCodec::H264:
            av_dict_set(&opts, "preset", s.preset.empty() ? "veryfast" : s.preset.c_str(), 0);
            // A file that must keep up with the clock gets each picture out at once
            // (no look-ahead, no frame threads holding pictures back).
            if (s.crashSafe)
                av_dict_set(&opts, "tune", "zerolatency", 0);
            if (s.videoBitrate > 0) {
                // The rate may peak at one and a half times the average over a buffer of two
                // seconds: 2,000,000 bit/s gives a maximum of 3,000,000 and a buffer of 4,000,000
                // bits. The buffer is capped because the field is an int.
                venc->bit_rate = s.videoBitrate;
                venc->rc_max_rate = s.videoBitrate * 3 / 2;
                venc->rc_buffer_size = int(std::min<std::int64_t>(s.videoBitrate * 2, INT32_MAX));
            } else {
                // With no bit rate asked for, x264 holds the quality constant and lets the size
                // vary.
                av_dict_set(&opts, "crf", "23", 0);
            }
            break;
        case VideoCodec::Mpeg4:
        case VideoCodec::Mjpeg:
            if (s.videoBitrate > 0 && usedVideo == VideoCodec::Mpeg4) {
                venc->bit_rate = s.videoBitrate;
            } else {
                // Fixed quantiser instead of a bit rate. MJPEG always comes here, even when a bit
                // rate was set.
                venc->flags |= AV_CODEC_FLAG_QSCALE;
                venc->global_quality = FF_QP2LAMBDA * (usedVideo == VideoCodec::Mjpeg ? 2 : 4);
            }
            venc->max_b_frames = 0;
            break;
        case VideoCodec::Ffv1:
            // Every picture is a key frame and can be decoded without its neighbours, whatever
            // keyInterval says.
            venc->gop_size = 1;
            // Version 3 of FFV1 is what brings the checksum per slice requested below, by which a
            // decoder notices damaged slices.
            venc->level = 3;
            venc->slices = 4;
            av_dict_set(&opts, "slicecrc", "1", 0);
            break;
        case VideoCodec::None:
            break;
        }
        // Such containers keep the codec headers once in the file head instead of in the stream.
        // The flag must be set before avcodec_open2(), which produces those headers.
        if (fmt->oformat->flags & AVFMT_GLOBALHEADER)
            venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const int rc = avcodec_open2(venc, codec, &opts);
        // avcodec_open2() leaves the options it did not use in the dictionary, so it is freed on
        // success and failure alike.
        av_dict_free(&opts);
        if (rc < 0)
            return fail("cannot open the video encoder", rc);
        vstream = avformat_new_stream(fmt, nullptr);
        if (!vstream)
            return fail("cannot add the video stream");
        vstream->time_base = venc->time_base;
        vstream->avg_frame_rate = venc->framerate;
        // Copied only after the encoder is open, because its header data does not exist earlier.
        avcodec_parameters_from_context(vstream->codecpar, venc);
        vframe = av_frame_alloc();
        vframe->format = venc->pix_fmt;
        vframe->width = venc->width;
        vframe->height = venc->height;
        if (av_frame_get_buffer(vframe, 0) < 0)
            return fail("out of memory");
        return true;
    }

    // The counterpart of openVideo(), with the same need for fmt. Input is always interleaved
    // 16-bit sound; swr turns it into the sample format the encoder takes.
    bool openAudio()
    {
        const AVCodec* codec = audioEncoder(s.audio);
        if (!codec)
            return fail("no encoder for the audio codec");
        if (s.sampleRate <= 0 || s.channels < 1 || s.channels > 2)
            return fail("invalid sample rate or channel count");
        aenc = avcodec_alloc_context3(codec);
        aenc->sample_rate = s.sampleRate;
        av_channel_layout_default(&aenc->ch_layout, s.channels);
        // The encoder's first format is the fallback when the loop below finds no 16-bit one.
        aenc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        if (codec->sample_fmts) {
            // Prefer the input's own format where the encoder takes it.
            for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
                if (*f == AV_SAMPLE_FMT_S16)
                    aenc->sample_fmt = *f;
        }
        // One tick is one sample, so apts can be used as the time stamp unchanged.
        aenc->time_base = AVRational{1, s.sampleRate};
        if (s.audioBitrate > 0)
            aenc->bit_rate = s.audioBitrate;
        else if (s.audio == AudioCodec::Aac || s.audio == AudioCodec::Mp3)
            aenc->bit_rate = 64000 * s.channels;
        if (fmt->oformat->flags & AVFMT_GLOBALHEADER)
            aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const int rc = avcodec_open2(aenc, codec, nullptr);
        if (rc < 0)
            return fail("cannot open the audio encoder", rc);
        astream = avformat_new_stream(fmt, nullptr);
        if (!astream)
            return fail("cannot add the audio stream");
        astream->time_base = aenc->time_base;
        avcodec_parameters_from_context(astream->codecpar, aenc);
        // PCM has no frame size of its own and reports 0; 20 ms is used then, which is 960 samples
        // at 48000 Hz.
        aframeSize = aenc->frame_size > 0 ? aenc->frame_size : s.sampleRate / 50;
        AVChannelLayout in;
        av_channel_layout_default(&in, s.channels);
        // Rate and channel layout are the same on both sides, so only the sample format can
        // change.
        if (swr_alloc_set_opts2(&swr, &aenc->ch_layout, aenc->sample_fmt, s.sampleRate, &in, AV_SAMPLE_FMT_S16,
                                s.sampleRate, 0, nullptr) < 0
            || swr_init(swr) < 0)
            return fail("cannot set up the sample conversion");
        // Room for four frames to begin with; av_audio_fifo_write() enlarges the fifo when more
        // arrives.
        fifo = av_audio_fifo_alloc(aenc->sample_fmt, s.channels, aframeSize * 4);
        aframe = av_frame_alloc();
        aframe->format = aenc->sample_fmt;
        aframe->nb_samples = aframeSize;
        aframe->sample_rate = s.sampleRate;
        av_channel_layout_copy(&aframe->ch_layout, &aenc->ch_layout);
        if (!fifo || av_frame_get_buffer(aframe, 0) < 0)
            return fail("out of memory");
        return true;
    }

    // Sends one frame (null: flush) and writes every packet that comes out.
    bool encode(AVCodecContext* enc, AVStream* st, AVFrame* frame)
    {
        // At the flush, end-of-file only means that the encoder was flushed before, so it is not
        // an error.
        int rc = avcodec_send_frame(enc, frame);
        if (rc < 0 && !(rc == AVERROR_EOF && !frame))
            return fail("encoding failed", rc);
        for (;;) {
            rc = avcodec_receive_packet(enc, pkt);
            // EAGAIN means the encoder wants more input before it gives another packet, EOF that
            // the flush is finished. One frame may thus yield no packet or several.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return fail("encoding failed", rc);
            // Writing the header may have changed the stream's time base. If it became 1/1000,
            // picture 3 at 15 fps moves from pts 3 to pts 200.
            av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
            pkt->stream_index = st->index;
            // The muxer takes over the packet's data and leaves pkt blank, so it can be reused in
            // the next round without being unreferenced.
            rc = av_interleaved_write_frame(fmt, pkt);
            if (rc < 0)
                return fail("cannot write to the file", rc);
        }
    }

    // Sends full frames from the fifo, and with all also the rest. With 1024-sample frames and
    // 2500 samples waiting, two frames go out and 452 samples stay; with all they follow as a
    // third frame, completed by 572 samples of silence where the codec needs a fixed size.
    bool drainFifo(bool all)
    {
        while (av_audio_fifo_size(fifo) >= aframeSize || (all && av_audio_fifo_size(fifo) > 0)) {
            const int n = std::min(aframeSize, av_audio_fifo_size(fifo));
            // The encoder may still hold a reference to the buffer of the previous frame, which
            // must not be overwritten.
            if (av_frame_make_writable(aframe) < 0)
                return fail("out of memory");
            if (n < aframeSize && !(aenc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) {
                // The last frame of a fixed-size codec is padded with silence.
                av_samples_set_silence(aframe->data, 0, aframeSize, s.channels, aenc->sample_fmt);
                av_audio_fifo_read(fifo, reinterpret_cast<void**>(aframe->data), n);
                aframe->nb_samples = aframeSize;
            } else {
                av_audio_fifo_read(fifo, reinterpret_cast<void**>(aframe->data), n);
                aframe->nb_samples = n;
            }
            // Time stamps follow from the number of samples alone, so the sound is gapless by
            // construction; a caller that wants a pause has to write silence.
            aframe->pts = apts;
            apts += aframe->nb_samples;
            if (!encode(aenc, astream, aframe))
                return false;
        }
        return true;
    }
};

MediaWriter::MediaWriter() : d(new Impl) {}

MediaWriter::~MediaWriter()
{
    if (isOpen())
        close();
}

// Starts by dropping any earlier file, without a trailer, so close() has to come first if that
// file is to be completed. Each failing path leaves the writer closed and error() set.
bool MediaWriter::open(const WriterSettings& settings)
{
    d->release();
    d->s = settings;
    d->error.clear();
    d->failed = false;
    d->lastIndex = -1;
    d->vcount = d->acount = d->apts = 0;
    quietLibav();
    if (settings.video == VideoCodec::None && settings.audio == AudioCodec::None)
        return d->fail("nothing to write");
    int rc = avformat_alloc_output_context2(&d->fmt, nullptr, settings.container.c_str(), settings.path.c_str());
    if (rc < 0 || !d->fmt)
        return d->fail("unknown container " + settings.container, rc);
    // The encoders open before the file is created, so settings they refuse do not truncate a file
    // already at the path.
    if ((settings.video != VideoCodec::None && !d->openVideo())
        || (settings.audio != AudioCodec::None && !d->openAudio())) {
        d->release();
        return false;
    }
    // The muxer writes the tags with the header, so they must be in place before
    // avformat_write_header().
    for (const auto& tag : settings.tags)
        av_dict_set(&d->fmt->metadata, tag.first.c_str(), tag.second.c_str(), 0);
    // The file is the user's alone, and a link planted at its name is not followed.
    const int fd = ::open(settings.path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The mode given to open() applies only to a file it creates; fchmod() also narrows one that
    // existed.
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        // Saved before close(), which may change errno.
        const int code = AVERROR(errno);
        if (fd >= 0)
            ::close(fd);
        return d->abandon("cannot create " + settings.path, code);
    }
    // Readers see from the lock that the file is still being written.
    ::flock(fd, LOCK_EX | LOCK_NB);
    // Kept open until release(), as closing it ends the lock.
    d->markFd = fd;
    rc = avio_open(&d->fmt->pb, settings.path.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0)
        return d->abandon("cannot create " + settings.path, rc);
    AVDictionary* opts = nullptr;
    if (settings.crashSafe) {
        // Each packet is passed on to the file at once instead of waiting in the I/O buffer.
        d->fmt->flags |= AVFMT_FLAG_FLUSH_PACKETS;
        if (settings.container == "matroska") {
            // Closes a Matroska cluster after at most 1000 ms.
            av_dict_set(&opts, "cluster_time_limit", "1000", 0);
        } else if (settings.container == "mp4") {
            // A fragment at every key frame, which comes once a second.
            av_dict_set(&opts, "movflags", "frag_keyframe+empty_moov+default_base_moof+use_metadata_tags", 0);
        }
    } else if (settings.container == "mp4") {
        // Without this flag the MP4 muxer drops tags whose names it does not know.
        av_dict_set(&opts, "movflags", "use_metadata_tags", 0);
    }
    rc = avformat_write_header(d->fmt, &opts);
    av_dict_free(&opts);
    if (rc < 0)
        return d->abandon("cannot write the file header", rc);
    d->headerWritten = true;
    d->pkt = av_packet_alloc();
    if (settings.crashSafe && settings.container == "matroska") {
        // The patcher works through the descriptor and not through pb, so the header has to be in
        // the file before it attaches.
        avio_flush(d->fmt->pb);
        d->patcher.attach(d->markFd);
        d->lastCheckpoint = std::chrono::steady_clock::now();
    }
    return true;
}

bool MediaWriter::hasFailed() const
{
    return d->failed;
}

// Tells the state from the writer's lock first and from the content second. A file that cannot be
// opened, is shorter than four bytes or does not start with the expected ones stays Unknown.
WriteState writeState(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return WriteState::Unknown;
    WriteState state = WriteState::Unknown;
    // A shared lock is refused while a writer holds the exclusive one. If locking fails for
    // another reason, the content decides. A lock obtained here ends with the descriptor.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        state = WriteState::Writing;
    } else {
        unsigned char magic[4] = {0};
        if (::pread(fd, magic, 4, 0) == 4 && magic[0] == 0x1A && magic[1] == 0x45 && magic[2] == 0xDF && magic[3] == 0xA3)
            state = MatroskaPatcher::isCompleted(fd) ? WriteState::Complete : WriteState::CutShort;
    }
    ::close(fd);
    return state;
}

// Still true after a failed write, so that close() can finish and release the file.
bool MediaWriter::isOpen() const
{
    return d->headerWritten;
}

const std::string& MediaWriter::error() const
{
    return d->error;
}

// May be Mpeg4 where H264 was requested.
VideoCodec MediaWriter::videoCodec() const
{
    return d->usedVideo;
}

// The index is the picture's place in time, in units of 1/fps. It must grow with each call but may
// skip: after 0, 1, 4, picture 1 stays on screen for three units. A refused index or picture marks
// the whole file as failed.
bool MediaWriter::writeVideo(const Picture& picture, std::int64_t index)
{
    if (!d->headerWritten || d->failed || !d->venc)
        return false;
    if (index <= d->lastIndex)
        return d->fail("frame index out of order");
    if (picture.width <= 0 || picture.height <= 0 || !picture.data[0])
        return d->fail("empty picture");
    AVFrame* f = d->vframe;
    // The encoder may keep a reference to the frame it got last; this gives it a buffer of its own
    // in that case.
    if (av_frame_make_writable(f) < 0)
        return d->fail("out of memory");
    const AVPixelFormat src = avFormat(picture.format);
    if (picture.format == PixelFormat::Yuv420p && picture.width == f->width && picture.height == f->height
        && (f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P)) {
        // Same size and plane layout, so the rows are copied without a trip through the scaler.
        av_image_copy(f->data, f->linesize, const_cast<const std::uint8_t**>(picture.data), picture.stride,
                      AV_PIX_FMT_YUV420P, f->width, f->height);
    } else {
        // The context is reused while sizes and formats stay the same and replaced when a source
        // changes its size in mid-file.
        d->sws = sws_getCachedContext(d->sws, picture.width, picture.height, src, f->width, f->height,
                                      AVPixelFormat(f->format), SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!d->sws)
            return d->fail("cannot convert the picture");
        sws_scale(d->sws, picture.data, picture.stride, 0, picture.height, f->data, f->linesize);
    }
    f->pts = index;
    d->lastIndex = index;
    d->vcount++;
    return d->encode(d->venc, d->vstream, f) && d->checkpoint();
}

// frames counts samples per channel. The sound need not come in codec frames: what does not fill
// one waits in the fifo for the next call or for close().
bool MediaWriter::writeAudio(const std::int16_t* samples, int frames)
{
    if (!d->headerWritten || d->failed || !d->aenc)
        return false;
    if (frames <= 0)
        return true;
    // An upper bound for this call; the number really converted is got.
    const int out = swr_get_out_samples(d->swr, frames);
    std::uint8_t** buf = nullptr;
    if (av_samples_alloc_array_and_samples(&buf, nullptr, d->s.channels, out, d->aenc->sample_fmt, 0) < 0)
        return d->fail("out of memory");
    const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(samples)};
    const int got = swr_convert(d->swr, buf, out, in, frames);
    if (got > 0)
        av_audio_fifo_write(d->fifo, reinterpret_cast<void**>(buf), got);
    // The samples and the array of plane pointers are separate allocations, and buf[0] must go
    // first because it is read from buf. Both are freed before got is checked, so the error path
    // does not leak.
    av_freep(&buf[0]);
    av_freep(&buf);
    if (got < 0)
        return d->fail("cannot convert the sound", got);
    d->acount += frames;
    return d->drainFifo(false) && d->checkpoint();
}

// Returns true only if everything since open() reached the file. A writer that is not open, or is
// closed a second time, gives false.
bool MediaWriter::close()
{
    if (!d->headerWritten)
        return false;
    bool ok = !d->failed;
    // The fifo has to be emptied before the encoder is flushed, as a flushed encoder accepts no
    // more frames.
    if (ok && d->aenc)
        ok = d->drainFifo(true) && d->encode(d->aenc, d->astream, nullptr);
    if (ok && d->venc)
        ok = d->encode(d->venc, d->vstream, nullptr);
    // Written even after a failure, to leave what was stored as usable as possible. It also puts
    // out packets still waiting to be interleaved.
    const int rc = av_write_trailer(d->fmt);
    if (rc < 0 && ok)
        ok = d->fail("cannot complete the file", rc);
    if (d->fmt->pb) {
        // Write errors of buffered data show up only after a flush, and pb is gone after
        // release().
        avio_flush(d->fmt->pb);
        if (d->fmt->pb->error < 0 && ok)
            ok = d->fail("cannot write to the file", d->fmt->pb->error);
    }
    d->release();
    return ok;
}

std::int64_t MediaWriter::videoFrames() const
{
    return d->vcount;
}

// Samples per channel accepted by writeAudio(), including those still in the fifo, so it marks
// where the next sample will land in time.
std::int64_t MediaWriter::audioSamples() const
{
    return d->acount;
}

// FrameClock and the tone.

FrameClock::FrameClock(int fps) : m_fps(fps > 0 ? fps : 15) {}

void FrameClock::start(Clock::time_point now)
{
    m_origin = now;
    m_paused = false;
}

void FrameClock::pause(Clock::time_point now)
{
    if (m_paused)
        return;
    m_paused = true;
    m_pausedAt = now;
}

// Moves the origin forward by the length of the pause, so the pause never happened for the frame
// numbers. Started at 0 s, paused at 10 s and resumed at 25 s, the origin becomes 15 s, and at 30
// s 15 s have elapsed.
void FrameClock::resume(Clock::time_point now)
{
    if (!m_paused)
        return;
    m_paused = false;
    m_origin += now - m_pausedAt;
}

FrameClock::Clock::duration FrameClock::elapsed(Clock::time_point now) const
{
    // While paused the time stands still at the moment of the pause.
    return (m_paused ? m_pausedAt : now) - m_origin;
}

// Computed from the whole elapsed time and not added up frame by frame, so rounding does not
// accumulate. Times before the origin give 0.
std::int64_t FrameClock::dueFrame(Clock::time_point now) const
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(elapsed(now)).count();
    return us < 0 ? 0 : us * m_fps / 1000000;
}

// Rounds up so that dueFrame() at this time already gives the frame. At 15 fps frame 1 is due
// after 66667 µs, and 66667 * 15 / 1000000 is 1; rounded down to 66666 it would still be 0, and
// paceMix() would wake too early.
FrameClock::Clock::time_point FrameClock::dueTime(std::int64_t frame) const
{
    return m_origin + std::chrono::microseconds((frame * 1000000 + m_fps - 1) / m_fps);
}

std::int64_t FrameClock::dueSamples(int sampleRate, Clock::time_point now) const
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(elapsed(now)).count();
    return us < 0 ? 0 : us * sampleRate / 1000000;
}

// Runs until stopping is set. The lock must be held on entry and is held again on return; stopping
// and the clock are read under it, and cv must be notified when they change. Returns false if the
// writer failed.
bool paceMix(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, const FrameClock& clock,
             const bool& stopping, const MediaWriter& writer, std::function<void()>& onFailure, int sampleRate,
             const std::function<std::int64_t()>& nextFrame,
             const std::function<void(std::int64_t, std::int64_t)>& produce)
{
    using Clock = FrameClock::Clock;
    while (!stopping) {
        if (writer.hasFailed()) {
            // The file takes no more: what it holds stays as it is until the stop.
            std::function<void()> tell;
            // Swapping empties the caller's function, so it is told once. It is called unlocked
            // because it may need the same mutex.
            tell.swap(onFailure);
            lock.unlock();
            if (tell)
                tell();
            lock.lock();
            cv.wait(lock, [&stopping] { return stopping; });
            return false;
        }
        if (clock.isPaused()) {
            // A resume, a stop or a spurious wake-up leads back to the loop's head, where
            // everything is checked again.
            cv.wait(lock);
            continue;
        }
        const Clock::time_point due = clock.dueTime(nextFrame());
        // True means stopped or paused before the time was reached, so nothing is produced in this
        // round.
        if (cv.wait_until(lock, due, [&] { return stopping || clock.isPaused(); }))
            continue;
        // The time is read again, so a late wake-up asks for the frame due now: if frame 10 was
        // awaited but 12 is due, produce gets 12.
        const Clock::time_point now = Clock::now();
        const std::int64_t frame = clock.dueFrame(now);
        const std::int64_t samples = clock.dueSamples(sampleRate, now);
        // Producing may take long, and others need the lock meanwhile to pause or stop.
        lock.unlock();
        produce(frame, samples);
        lock.lock();
    }
    return true;
}

// Adds to what out already holds. firstSample is the running number of the first sample, so
// consecutive chunks join without a jump in phase. Amplitude 1.0 is full scale, and frequency must
// not be 0.
void addTone(std::int16_t* out, int frames, int channels, int sampleRate, double frequency, std::int64_t firstSample,
             double amplitude)
{
    const double step = 2.0 * M_PI * frequency / sampleRate;
    for (int i = 0; i < frames; ++i) {
        // The phase from the sample number modulo one period keeps precision over hours.
        const double period = sampleRate / frequency;
        const double n = std::fmod(double(firstSample + i), period);
        const int v = int(std::lround(std::sin(step * n) * amplitude * 32767.0));
        for (int c = 0; c < channels; ++c) {
            // Summed as int and clamped, because a wrapped sum would crackle: 30000 + 10000
            // becomes 32767.
            const int sum = out[i * channels + c] + v;
            out[i * channels + c] = std::int16_t(std::clamp(sum, -32768, 32767));
        }
    }
}

}  // namespace orvmedia
