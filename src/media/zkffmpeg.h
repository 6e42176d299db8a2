#pragma once

// Owners of FFmpeg handles: each unique_ptr frees its handle with the call
// FFmpeg pairs with its allocation.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace ZKFFmpeg {

// A demuxer context: closed as an input once opened, else only freed. A custom
// I/O context set on it stays with its own owner (IoContextPtr).
struct FormatContextDeleter
{
    void operator()(AVFormatContext *context) const
    {
        if (!context)
            return;
        if (context->iformat)
            avformat_close_input(&context);
        else
            avformat_free_context(context);
    }
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;

// A muxer context (for writers): frees the context only; the caller closes its pb.
struct OutputContextDeleter
{
    void operator()(AVFormatContext *context) const { avformat_free_context(context); }
};
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextDeleter>;

struct CodecContextDeleter
{
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

struct FrameDeleter
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

struct PacketDeleter
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// A custom I/O context together with its buffer (which FFmpeg may have
// replaced by now, so it is taken from the context).
struct IoContextDeleter
{
    void operator()(AVIOContext *context) const
    {
        if (!context)
            return;
        av_freep(&context->buffer);
        avio_context_free(&context);
    }
};
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextDeleter>;

// An I/O context opened on a file with avio_open: closed (and flushed).
struct OpenedIoDeleter
{
    void operator()(AVIOContext *context) const { avio_closep(&context); }
};
using OpenedIoPtr = std::unique_ptr<AVIOContext, OpenedIoDeleter>;

struct AudioFifoDeleter
{
    void operator()(AVAudioFifo *fifo) const { av_audio_fifo_free(fifo); }
};
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;

// Memory from av_malloc / av_image_alloc / av_samples_alloc (the first plane).
struct AvFreeDeleter
{
    void operator()(void *memory) const { av_free(memory); }
};
using BufferPtr = std::unique_ptr<uint8_t, AvFreeDeleter>;

struct SwsContextDeleter
{
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;

struct SwrContextDeleter
{
    void operator()(SwrContext *context) const { swr_free(&context); }
};
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextDeleter>;

struct DictionaryDeleter
{
    void operator()(AVDictionary *dictionary) const { av_dict_free(&dictionary); }
};
using DictionaryPtr = std::unique_ptr<AVDictionary, DictionaryDeleter>;

// Makes a fresh frame / packet; null only when out of memory.
inline FramePtr makeFrame() { return FramePtr(av_frame_alloc()); }
inline PacketPtr makePacket() { return PacketPtr(av_packet_alloc()); }

} // namespace ZKFFmpeg
