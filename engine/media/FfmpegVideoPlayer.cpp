// The one file that includes FFmpeg's headers.
#include "engine/media/FfmpegVideoPlayer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "engine/Log.h"

namespace tolvani::engine {
namespace {

// A picture larger than this is refused rather than converted: a phone clip is far smaller.
constexpr long long kMaximumPixels = 4096LL * 4096LL;
constexpr int kMaximumOutputRate = 48000;

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using FormatHandle = std::unique_ptr<AVFormatContext, FormatCloser>;

// FFmpeg reads more than files ("concat:", "pipe:", "subfile," and dozens of protocols), so what a
// name can make it open is limited: a local file, or a web address and what fetching it needs.
std::string AllowedProtocols(const std::string& path) {
    // rfind with position 0 is a prefix test. A name such as "pipe:0" falls through to "file" and
    // does not open.
    if (path.rfind("https://", 0) == 0 || path.rfind("http://", 0) == 0) return "http,https,tcp,tls,crypto";
    return "file";
}

FormatHandle OpenFormat(const std::string& path, std::string& error) {
    AVFormatContext* raw = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", AllowedProtocols(path).c_str(), 0);
    // On failure FFmpeg frees the context itself, so the raw pointer goes into a handle only after
    // success. The dictionary is ours to free in both cases.
    const int code = avformat_open_input(&raw, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (code < 0) {
        error = "cannot open " + path + ": " + AvError(code);
        return nullptr;
    }
    FormatHandle format(raw);
    // From here the handle owns the context, and an early return closes it.
    if (int code = avformat_find_stream_info(format.get(), nullptr); code < 0) {
        error = "cannot read the streams of " + path + ": " + AvError(code);
        return nullptr;
    }
    return format;
}

// Gives seconds, or 0 when no length is known. The picture track's own length goes first because
// the container's may cover other tracks. 450000 ticks at a time base of 1/90000 make 5 s, as do
// 5000000 units of the container's microseconds.
double StreamDuration(const AVFormatContext* format, const AVStream* stream) {
    if (stream && stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0) return static_cast<double>(format->duration) / AV_TIME_BASE;
    return 0;
}

}  // namespace

// Everything that belongs to one opened file. ReadMore takes packets from the file and sends them
// to the two codecs; Drain collects the results, queueing pictures here and writing sound straight
// to the stream. The raw FFmpeg pointers are owned by this struct.
struct FfmpegVideoPlayer::Decoder {
    FormatHandle format;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    SwsContext* scale = nullptr;
    SwrContext* resample = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int width = 0;
    int height = 0;
    double duration = 0;
    int outputRate = 0;
    int outputChannels = 0;
    // Set when no more packets come. Pictures can still be held inside the decoder then, so the
    // end of the video has its own flag.
    bool demuxEnded = false;
    bool videoEnded = false;
    // Decoded pictures not yet due, with their times in seconds.
    std::deque<std::pair<double, std::shared_ptr<VideoFrame>>> pictures;
    // Scratch space for one converted sound frame, reused to avoid allocating each time.
    std::vector<std::int16_t> samples;

    // These calls accept pointers that are still null, so Open can drop a half-built decoder at
    // any step. The format is closed after this body, once the codecs are gone.
    ~Decoder() {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        sws_freeContext(scale);
        swr_free(&resample);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }

    // The caller owns the returned context. On null, the error is set and nothing is left
    // allocated.
    static AVCodecContext* OpenCodec(const AVStream* stream, std::string& error) {
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) {
            error = "no decoder for this file's format";
            return nullptr;
        }
        AVCodecContext* context = avcodec_alloc_context3(codec);
        if (!context || avcodec_parameters_to_context(context, stream->codecpar) < 0 ||
            avcodec_open2(context, codec, nullptr) < 0) {
            avcodec_free_context(&context);
            error = std::string("the ") + codec->name + " decoder did not open";
            return nullptr;
        }
        return context;
    }

    bool OpenAudio(std::string& error) {
        AVStream* stream = format->streams[audioIndex];
        audio = OpenCodec(stream, error);
        if (!audio) return false;
        // A 96000 Hz track is converted to 48000, and a six-channel one to stereo.
        outputRate = std::clamp(audio->sample_rate, 8000, kMaximumOutputRate);
        outputChannels = std::min(audio->ch_layout.nb_channels, 2);
        if (outputChannels < 1) return false;
        AVChannelLayout outputLayout;
        av_channel_layout_default(&outputLayout, outputChannels);
        const int code = swr_alloc_set_opts2(&resample, &outputLayout, AV_SAMPLE_FMT_S16, outputRate, &audio->ch_layout,
                                             audio->sample_fmt, audio->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&outputLayout);
        if (code < 0 || swr_init(resample) < 0) {
            error = "the sound converter did not start";
            return false;
        }
        return true;
    }

    std::shared_ptr<VideoFrame> ConvertPicture(const AVFrame* picture) {
        // The context is reused while the input's size and format stay the same and is rebuilt
        // when they change. The output size is fixed, so a picture of another size is scaled to
        // the one found in Open.
        scale = sws_getCachedContext(scale, picture->width, picture->height, static_cast<AVPixelFormat>(picture->format),
                                     width, height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scale) return nullptr;
        auto out = std::make_shared<VideoFrame>();
        out->width = width;
        out->height = height;
        // The converter's vector code may write a little past the last row, so the buffer has
        // room to spare while it runs and is cut to the picture afterwards (no reallocation).
        const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
        // For 640 by 360 the picture takes 921600 bytes, and 2624 more are added for the
        // conversion.
        out->rgba.resize(bytes + static_cast<std::size_t>(width) * 4 + 64);
        std::uint8_t* planes[4] = {out->rgba.data(), nullptr, nullptr, nullptr};
        int strides[4] = {width * 4, 0, 0, 0};
        sws_scale(scale, picture->data, picture->linesize, 0, picture->height, planes, strides);
        out->rgba.resize(bytes);
        return out;
    }

    void ConvertSound(const AVFrame* sound) {
        if (!resample) return;
        // This is an upper bound that includes sound still held in the converter, so the buffer is
        // cut afterwards to what was made. Counts are per channel: 1024 stereo samples fill 2048
        // values.
        const int room = swr_get_out_samples(resample, sound->nb_samples);
        if (room <= 0) return;
        samples.resize(static_cast<std::size_t>(room) * outputChannels);
        auto* out = reinterpret_cast<std::uint8_t*>(samples.data());
        const int made = swr_convert(resample, &out, room, const_cast<const std::uint8_t**>(sound->extended_data), sound->nb_samples);
        samples.resize(made > 0 ? static_cast<std::size_t>(made) * outputChannels : 0);
    }

    double PictureTime(const AVFrame* picture) const {
        const std::int64_t pts = picture->best_effort_timestamp != AV_NOPTS_VALUE ? picture->best_effort_timestamp : picture->pts;
        // A picture without a time is placed 1/30 s after the last queued one, or at 0 when the
        // queue is empty.
        if (pts == AV_NOPTS_VALUE) return pictures.empty() ? 0 : pictures.back().first + 1.0 / 30.0;
        const AVStream* stream = format->streams[videoIndex];
        // Some files do not start at 0. With a start of 3000, a time of 93000 and a base of
        // 1/90000, the picture is due at 1 s.
        double start = stream->start_time != AV_NOPTS_VALUE ? static_cast<double>(stream->start_time) : 0;
        return (static_cast<double>(pts) - start) * av_q2d(stream->time_base);
    }

    // Takes every picture and sound the decoders have ready.
    void Drain(AVCodecContext* context, PcmStream* sound) {
        while (true) {
            const int code = avcodec_receive_frame(context, frame);
            if (code == AVERROR_EOF) {
                // Only the video's end is noted; a sound track that finishes first does not stop
                // the pictures.
                if (context == video) videoEnded = true;
                return;
            }
            // Usually the decoder just wants another packet, so control goes back to ReadMore.
            if (code < 0) return;
            if (context == video) {
                // PictureTime runs before the new entry is added, so it sees the previous picture
                // as the last. A picture that fails to convert is dropped.
                if (auto picture = ConvertPicture(frame)) pictures.emplace_back(PictureTime(frame), std::move(picture));
            } else {
                ConvertSound(frame);
                if (sound && !samples.empty()) sound->Write(samples.data(), samples.size());
            }
            av_frame_unref(frame);
        }
    }

    // Reads packets until a picture is ready or the file ends.
    void ReadMore(PcmStream* sound) {
        // With a picture already waiting nothing is read, which keeps decoding close to the play
        // position and the queue short.
        while (pictures.empty() && !videoEnded) {
            if (demuxEnded) {
                Drain(video, sound);
                // Needed to leave the loop for good when the decoder yields nothing more without
                // reporting its end.
                if (pictures.empty()) videoEnded = true;
                return;
            }
            const int code = av_read_frame(format.get(), packet);
            // A read error is treated like the end of the file, so what was decoded up to there
            // still plays.
            if (code < 0) {
                demuxEnded = true;
                // An empty packet tells the decoder to give out the pictures it holds back for
                // reordering. The next round of the loop collects them.
                avcodec_send_packet(video, nullptr);
                if (audio) {
                    avcodec_send_packet(audio, nullptr);
                    Drain(audio, sound);
                }
                continue;
            }
            if (packet->stream_index == videoIndex) {
                if (avcodec_send_packet(video, packet) >= 0) Drain(video, sound);
            } else if (audio && packet->stream_index == audioIndex) {
                if (avcodec_send_packet(audio, packet) >= 0) Drain(audio, sound);
            }
            // Also releases packets of tracks that are not used, such as subtitles.
            av_packet_unref(packet);
        }
    }

    bool SeekToStart() {
        // If seeking on the video track fails, the second call accepts any point at or before 0
        // for the whole file.
        if (av_seek_frame(format.get(), videoIndex, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
            avformat_seek_file(format.get(), -1, INT64_MIN, 0, 0, 0) < 0)
            return false;
        // The flush must follow the seek. It drops pictures from the old position and lets a
        // decoder that was sent the empty packet accept input again.
        avcodec_flush_buffers(video);
        if (audio) avcodec_flush_buffers(audio);
        demuxEnded = false;
        videoEnded = false;
        pictures.clear();
        return true;
    }
};

// A null system is allowed: Open then creates no stream and the clip plays silently.
FfmpegVideoPlayer::FfmpegVideoPlayer(AudioSystem* audio) : audio_(audio) {}

// Defined here because the owning pointer needs the complete Decoder type to delete it.
FfmpegVideoPlayer::~FfmpegVideoPlayer() = default;

// Works on its own handle and creates no decoder, so success does not show that the pictures can
// be decoded.
std::optional<VideoFacts> FfmpegVideoPlayer::Probe(const std::string& path, std::string& error) {
    FormatHandle format = OpenFormat(path, error);
    if (!format) return std::nullopt;
    const int videoIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex < 0) {
        error = path + " has no picture track";
        return std::nullopt;
    }
    const AVStream* stream = format->streams[videoIndex];
    VideoFacts facts;
    facts.width = stream->codecpar->width;
    facts.height = stream->codecpar->height;
    facts.duration = StreamDuration(format.get(), stream);
    facts.hasSound = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    return facts;
}

bool FfmpegVideoPlayer::Open(const std::string& path) {
    playing_ = false;
    ended_ = false;
    position_ = 0;
    current_.reset();
    sound_.reset();
    // The old clip is released before the new one is tried, so a failed Open leaves the player
    // unprepared.
    decoder_.reset();
    error_.clear();
    // Built in a local and moved into decoder_ only when complete; the early returns below free
    // whatever exists so far.
    auto decoder = std::make_unique<Decoder>();
    decoder->format = OpenFormat(path, error_);
    if (!decoder->format) return false;
    decoder->videoIndex = av_find_best_stream(decoder->format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (decoder->videoIndex < 0) {
        error_ = path + " has no picture track";
        return false;
    }
    AVStream* stream = decoder->format->streams[decoder->videoIndex];
    decoder->width = stream->codecpar->width;
    decoder->height = stream->codecpar->height;
    // The cast widens before multiplying, so a huge size in the header cannot overflow int. 4096
    // by 4096 still passes, one column more does not.
    if (decoder->width <= 0 || decoder->height <= 0 ||
        static_cast<long long>(decoder->width) * decoder->height > kMaximumPixels) {
        error_ = path + " has a picture size that cannot be shown";
        return false;
    }
    decoder->video = Decoder::OpenCodec(stream, error_);
    if (!decoder->video) return false;
    decoder->duration = StreamDuration(decoder->format.get(), stream);
    // Passing the video's index makes FFmpeg prefer a sound track that belongs with it.
    decoder->audioIndex = av_find_best_stream(decoder->format.get(), AVMEDIA_TYPE_AUDIO, -1, decoder->videoIndex, nullptr, 0);
    if (decoder->audioIndex >= 0) {
        std::string soundError;
        if (!decoder->OpenAudio(soundError)) {
            Log::Warning("video " + path + " plays without sound: " + soundError);
            // With no codec and index -1, ReadMore passes over the sound packets and the pictures
            // play alone.
            avcodec_free_context(&decoder->audio);
            decoder->audioIndex = -1;
        }
    }
    decoder->packet = av_packet_alloc();
    decoder->frame = av_frame_alloc();
    if (!decoder->packet || !decoder->frame) {
        error_ = "out of memory";
        return false;
    }
    if (decoder->audio && audio_) {
        sound_ = audio_->OpenStream("video", decoder->outputRate, decoder->outputChannels);
        // Paused before ReadMore below, which may write sound while looking for the first picture;
        // otherwise it would be heard before Play.
        if (sound_) sound_->SetPaused(true);
    }
    decoder_ = std::move(decoder);
    // The first picture is decoded now, so a prepared player shows its opening frame at once.
    decoder_->ReadMore(sound_.get());
    if (decoder_->pictures.empty()) {
        error_ = path + " has no picture that decodes";
        decoder_.reset();
        sound_.reset();
        return false;
    }
    auto first = std::move(decoder_->pictures.front().second);
    decoder_->pictures.pop_front();
    first->serial = VideoFrame::NextSerial();
    current_ = std::move(first);
    Publish(current_);
    return true;
}

bool FfmpegVideoPlayer::IsPrepared() const { return decoder_ != nullptr; }
double FfmpegVideoPlayer::Duration() const { return decoder_ ? decoder_->duration : 0; }
int FfmpegVideoPlayer::Width() const { return decoder_ ? decoder_->width : 0; }
int FfmpegVideoPlayer::Height() const { return decoder_ ? decoder_->height : 0; }

void FfmpegVideoPlayer::Play() {
    if (!decoder_ || playing_) return;
    // Playing a clip that has ended starts it again, as a phone's player does.
    if (ended_ && !Rewind()) return;
    ended_ = false;
    playing_ = true;
    // The next Update only sets the clock's starting point, so time spent paused does not make the
    // clip jump.
    anchored_ = false;
    if (sound_) sound_->SetPaused(false);
}

void FfmpegVideoPlayer::Pause() {
    playing_ = false;
    if (sound_) sound_->SetPaused(true);
}

void FfmpegVideoPlayer::Stop() {
    Pause();
    if (!decoder_) return;
    // Without this, sound queued from the old position would be heard at the next Play.
    if (sound_) sound_->Clear();
    ended_ = false;
    Rewind();
}

// Callers must have checked decoder_. Queued sound is left alone, so a looping clip can play out
// its tail. The position becomes 0 even when the seek fails.
bool FfmpegVideoPlayer::Rewind() {
    position_ = 0;
    if (!decoder_->SeekToStart()) {
        error_ = "the clip cannot go back to its start";
        return false;
    }
    return true;
}

void FfmpegVideoPlayer::Update(double now) {
    const double step = anchored_ ? std::max(0.0, now - last_) : 0.0;
    anchored_ = true;
    last_ = now;
    if (current_) Publish(current_);
    if (!playing_ || !decoder_) return;
    position_ += step;
    if (CatchUp()) return;
    // A clip that cannot go back ends here instead of staying in the playing state.
    if (loop_ && Rewind()) {
        // The result is ignored, so one update rewinds at most once, even for a very short clip.
        CatchUp();
        return;
    }
    End();
}

// Shows the pictures that are due and returns false once the clip is over. With pictures at 0.033,
// 0.067 and 0.100 and the position at 0.07, the first two are taken in turn, the second stays
// current and the third waits in the queue.
bool FfmpegVideoPlayer::CatchUp() {
    while (true) {
        decoder_->ReadMore(sound_.get());
        // When the pictures run out before the stated length, the last one stays until the
        // position gets there. With an unknown length of 0 the clip is over at once.
        if (decoder_->pictures.empty()) return position_ < decoder_->duration;
        if (decoder_->pictures.front().first > position_) return true;
        auto picture = std::move(decoder_->pictures.front().second);
        decoder_->pictures.pop_front();
        picture->serial = VideoFrame::NextSerial();
        current_ = std::move(picture);
        Publish(current_);
    }
}

void FfmpegVideoPlayer::FinishNow() {
    if (playing_) End();
}

void FfmpegVideoPlayer::End() {
    Pause();
    ended_ = true;
    if (decoder_) position_ = decoder_->duration;
    // Comes after the state is settled, because the handler may call Play or Open. With ended_
    // already set, such a Play rewinds first.
    NotifyEnd();
}

}  // namespace tolvani::engine
