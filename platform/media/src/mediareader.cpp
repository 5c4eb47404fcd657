// Reading pictures and sound back from a container with libavformat and libavcodec.
#include "orvmedia/media.h"

#include "avhelpers.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <mutex>

namespace orvmedia {

std::string averror(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// The log level belongs to the whole process; setting it once means that a later open() does not
// undo a level the program has chosen since.
void quietLibav()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

// Keys are compared exactly, case included, and the first match wins.
std::string MediaInfo::tag(const std::string& key) const
{
    for (const auto& t : tags)
        if (t.first == key)
            return t.second;
    return std::string();
}

// The decoding state behind MediaReader. next() asks receive() for a frame, which takePicture() or
// takeSamples() turns into pic or samples; only when neither decoder has one does next() feed
// another packet. Both decoders deliver into the one frame, so its content must be used before the
// next receive.
struct MediaReader::Impl {
    std::string error;
    MediaInfo info;
    AVFormatContext* fmt = nullptr;
    int vindex = -1;
    int aindex = -1;
    AVCodecContext* vdec = nullptr;
    AVCodecContext* adec = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* converted = nullptr;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    PixelFormat wanted = PixelFormat::Bgra;
    int outChannels = 0;
    Picture pic;
    double picTime = 0;
    std::vector<std::int16_t> samples;
    double samplesTime = 0;
    std::int64_t fileSize = 0;
    bool draining = false;     // the demuxer is done; decoders are being flushed
    // Set once the decoder has reported its end, after which it is not asked again.
    bool vflushed = false, aflushed = false;

    ~Impl() { release(); }

    // Works on a partly opened file as well, since libav's free functions accept null. It also
    // frees the memory that pic may point into.
    void release()
    {
        avcodec_free_context(&vdec);
        avcodec_free_context(&adec);
        avformat_close_input(&fmt);
        av_packet_free(&pkt);
        av_frame_free(&frame);
        av_frame_free(&converted);
        // Unlike the other free functions here, this one takes the pointer by value, so sws has to
        // be cleared by hand.
        sws_freeContext(sws);
        sws = nullptr;
        swr_free(&swr);
    }

    // Returns false so that callers can return its result directly; code 0 leaves out libav's
    // text.
    bool fail(const std::string& what, int code = 0)
    {
        error = code ? what + ": " + averror(code) : what;
        return false;
    }

    // A failed open: the file is closed again, so that nothing reads a half-open one.
    bool abandon(const std::string& what, int code = 0)
    {
        release();
        return fail(what, code);
    }

    // Gives null both when libavcodec has no decoder for the stream and when opening it fails. The
    // caller owns the context.
    AVCodecContext* openDecoder(AVStream* st)
    {
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec)
            return nullptr;
        AVCodecContext* c = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(c, st->codecpar);
        c->pkt_timebase = st->time_base;
        // 0 lets libavcodec choose the number of threads. Threaded decoders may hold back several
        // frames, which come out only when next() flushes them.
        c->thread_count = 0;
        if (avcodec_open2(c, codec, nullptr) < 0)
            avcodec_free_context(&c);
        return c;
    }

    // Takes the frame just decoded from the video decoder into pic.
    bool takePicture()
    {
        const AVStream* st = fmt->streams[vindex];
        const std::int64_t ts = frame->best_effort_timestamp;
        // Stream ticks become seconds, then the file's start is taken off: tick 90000 at 1/90000
        // is 1 s, and a start_time of 500000 microseconds leaves 0.5 s. takeSamples() takes off
        // the same start, which keeps sound and pictures on one timeline.
        picTime = ts == AV_NOPTS_VALUE ? 0 : ts * av_q2d(st->time_base);
        if (fmt->start_time != AV_NOPTS_VALUE)
            picTime -= double(fmt->start_time) / AV_TIME_BASE;
        pic = Picture();
        pic.width = frame->width;
        pic.height = frame->height;
        // YUVJ420P has the same plane layout and differs only in its value range, so it passes
        // unconverted too. The planes are not copied: pic points into frame, which the next
        // receive overwrites.
        if (wanted == PixelFormat::Yuv420p
            && (frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P)) {
            pic.format = PixelFormat::Yuv420p;
            for (int i = 0; i < 3; ++i) {
                pic.data[i] = frame->data[i];
                pic.stride[i] = frame->linesize[i];
            }
            return true;
        }
        const AVPixelFormat to = wanted == PixelFormat::Yuv420p ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_BGRA;
        // The buffer is reused from picture to picture and replaced when the stream changes its
        // size or the caller asks for another format.
        if (!converted || converted->width != frame->width || converted->height != frame->height
            || converted->format != to) {
            av_frame_free(&converted);
            converted = av_frame_alloc();
            converted->format = to;
            converted->width = frame->width;
            converted->height = frame->height;
            if (av_frame_get_buffer(converted, 0) < 0)
                return fail("out of memory");
        }
        // Reuses the context while the parameters stay the same, otherwise frees it and makes a
        // new one, so the old pointer must not be kept. Source and target size are equal: only the
        // pixel format changes.
        sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                   frame->height, to, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws)
            return fail("cannot convert the picture");
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, converted->data, converted->linesize);
        pic.format = wanted;
        // Bgra fills the first plane only; the other two pointers stay null.
        for (int i = 0; i < 3; ++i) {
            pic.data[i] = converted->data[i];
            pic.stride[i] = converted->linesize[i];
        }
        return true;
    }

    bool takeSamples()
    {
        const AVStream* st = fmt->streams[aindex];
        const std::int64_t ts = frame->best_effort_timestamp;
        samplesTime = ts == AV_NOPTS_VALUE ? 0 : ts * av_q2d(st->time_base);
        if (fmt->start_time != AV_NOPTS_VALUE)
            samplesTime -= double(fmt->start_time) / AV_TIME_BASE;
        const int channels = outChannels > 0 ? outChannels : frame->ch_layout.nb_channels;
        // Built from the first sound frame and kept until release(), so the channel count has to
        // be set before the first next() and left alone while the file is read.
        if (!swr) {
            AVChannelLayout out;
            av_channel_layout_default(&out, channels);
            // The rate is the same on both sides: only the sample format and the channels are
            // converted.
            if (swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, frame->sample_rate, &frame->ch_layout,
                                    AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr) < 0
                || swr_init(swr) < 0)
                return fail("cannot set up the sample conversion");
        }
        // An upper bound of the sample frames to come, used to size the buffer before the call;
        // afterwards it shrinks to what arrived. 1024 frames in stereo leave 2048 values.
        const int room = swr_get_out_samples(swr, frame->nb_samples);
        samples.resize(std::size_t(std::max(room, 0)) * channels);
        std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(samples.data())};
        // extended_data rather than data, as planar sound with more than 8 channels does not fit
        // into data.
        const int got = swr_convert(swr, out, room, const_cast<const std::uint8_t**>(frame->extended_data),
                                    frame->nb_samples);
        if (got < 0)
            return fail("cannot convert the sound", got);
        samples.resize(std::size_t(got) * channels);
        return true;
    }

    // A frame waiting in one of the decoders: Video, Audio, or End when none waits.
    Item receive()
    {
        if (vdec && !vflushed) {
            const int rc = avcodec_receive_frame(vdec, frame);
            if (rc == 0)
                return takePicture() ? Video : Failed;
            // Other codes, such as EAGAIN when the decoder needs more input, fall through, and the
            // sound decoder gets its turn.
            if (rc == AVERROR_EOF)
                vflushed = true;
        }
        if (adec && !aflushed) {
            const int rc = avcodec_receive_frame(adec, frame);
            if (rc == 0)
                return takeSamples() ? Audio : Failed;
            if (rc == AVERROR_EOF)
                aflushed = true;
        }
        // Means only that no frame waits now; next() decides from draining whether the file has
        // ended.
        return End;
    }
};

MediaReader::MediaReader() : d(new Impl) {}

MediaReader::~MediaReader() = default;

bool MediaReader::open(const std::string& path)
{
    // One reader can open several files in turn; the picture format and channel count asked for
    // stay in force.
    d->release();
    d->info = MediaInfo();
    d->error.clear();
    d->vindex = d->aindex = -1;
    d->draining = d->vflushed = d->aflushed = false;
    quietLibav();
    int rc = avformat_open_input(&d->fmt, path.c_str(), nullptr, nullptr);
    // avformat_open_input frees the context itself when it fails, so fail() is enough here; the
    // later failures need abandon().
    if (rc < 0)
        return d->fail("cannot open " + path, rc);
    rc = avformat_find_stream_info(d->fmt, nullptr);
    if (rc < 0)
        return d->abandon("cannot read the streams of " + path, rc);
    d->info.container = d->fmt->iformat->name;
    if (d->fmt->pb)
        d->fileSize = avio_size(d->fmt->pb);
    d->vindex = av_find_best_stream(d->fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    d->aindex = av_find_best_stream(d->fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // A cover picture, as in many MP3 files, shows up as a video stream but is no film.
    if (d->vindex >= 0 && (d->fmt->streams[d->vindex]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        d->vindex = -1;
    if (d->vindex >= 0) {
        AVStream* st = d->fmt->streams[d->vindex];
        // A file without pictures or without sound opens normally, but a stream that is there and
        // has no decoder makes open() fail.
        d->vdec = d->openDecoder(st);
        if (!d->vdec)
            return d->abandon("no decoder for the video of " + path);
        d->info.hasVideo = true;
        d->info.videoCodec = avcodec_get_name(st->codecpar->codec_id);
        d->info.width = st->codecpar->width;
        d->info.height = st->codecpar->height;
        // The average rate steps in when the stream names no base rate; a denominator of 0 gives
        // fps 0 instead of a division by zero. 30000/1001 gives about 29.97.
        const AVRational r = st->r_frame_rate.num ? st->r_frame_rate : st->avg_frame_rate;
        d->info.fps = r.den ? av_q2d(r) : 0;
    }
    if (d->aindex >= 0) {
        AVStream* st = d->fmt->streams[d->aindex];
        d->adec = d->openDecoder(st);
        if (!d->adec)
            return d->abandon("no decoder for the sound of " + path);
        d->info.hasAudio = true;
        d->info.audioCodec = avcodec_get_name(st->codecpar->codec_id);
        d->info.sampleRate = st->codecpar->sample_rate;
        d->info.channels = st->codecpar->ch_layout.nb_channels;
    }
    // A length guessed from the bit rate (a file cut short has none of its own) is no length.
    if (d->fmt->duration != AV_NOPTS_VALUE && d->fmt->duration > 0
        && d->fmt->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
        d->info.duration = double(d->fmt->duration) / AV_TIME_BASE;
    const AVDictionaryEntry* e = nullptr;
    // Passing the last entry back in moves on to the next one until null comes. Keys and values
    // are copied, so info() does not depend on the open file.
    while ((e = av_dict_get(d->fmt->metadata, "", e, AV_DICT_IGNORE_SUFFIX)))
        d->info.tags.emplace_back(e->key, e->value);
    d->pkt = av_packet_alloc();
    d->frame = av_frame_alloc();
    return true;
}

const std::string& MediaReader::error() const
{
    return d->error;
}

const MediaInfo& MediaReader::info() const
{
    return d->info;
}

// Takes effect with the next decoded picture and may change in the middle of a file.
void MediaReader::setPictureFormat(PixelFormat format)
{
    d->wanted = format;
}

void MediaReader::setAudioChannels(int channels)
{
    d->outChannels = channels;
}

MediaReader::Item MediaReader::next()
{
    if (!d->fmt)
        return Failed;
    for (;;) {
        // The decoders are emptied before another packet is read: one packet can yield several
        // frames, and a full decoder would refuse new input.
        const Item waiting = d->receive();
        if (waiting != End)
            return waiting;
        // draining stays set, so further calls keep giving End.
        if (d->draining)
            return End;
        const int rc = av_read_frame(d->fmt, d->pkt);
        if (rc < 0) {
            // The end, or a file cut short: flush the decoders and give what they hold.
            d->draining = true;
            // A null packet makes the decoder hand out what it still holds. receive() asks the
            // video decoder first, so its remaining pictures come before the remaining sound,
            // whatever their times.
            if (d->vdec)
                avcodec_send_packet(d->vdec, nullptr);
            if (d->adec)
                avcodec_send_packet(d->adec, nullptr);
            continue;
        }
        // Packets of streams other than the two chosen get no decoder and are dropped.
        AVCodecContext* dec = d->pkt->stream_index == d->vindex   ? d->vdec
                              : d->pkt->stream_index == d->aindex ? d->adec
                                                                  : nullptr;
        if (dec) {
            // A damaged packet (the last one of a cut file) is skipped.
            avcodec_send_packet(dec, d->pkt);
        }
        // Needed for dropped packets as well: av_read_frame does not free what pkt still refers
        // to.
        av_packet_unref(d->pkt);
    }
}

const Picture& MediaReader::picture() const
{
    return d->pic;
}

double MediaReader::pictureTime() const
{
    return d->picTime;
}

// Refers to the reader's own buffer, which the next sound chunk overwrites.
const std::vector<std::int16_t>& MediaReader::samples() const
{
    return d->samples;
}

double MediaReader::samplesTime() const
{
    return d->samplesTime;
}

double MediaReader::position() const
{
    if (!d->fmt || !d->fmt->pb || d->fileSize <= 0)
        return 0;
    // Counts what the demuxer has consumed, which runs ahead of the last picture by what the
    // decoders hold: 250 of 1000 bytes give 0.25. The size dates from open(), so a file that has
    // grown since is clamped to 1.
    return std::clamp(double(avio_tell(d->fmt->pb)) / double(d->fileSize), 0.0, 1.0);
}

}  // namespace orvmedia
