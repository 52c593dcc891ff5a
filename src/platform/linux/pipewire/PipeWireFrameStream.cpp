/*
 * Joins one video node of a PipeWire remote and keeps a private copy of its latest usable picture
 * for callers to crop. `open` builds the loop, context, core and stream in that order; from then
 * on the work arrives as callbacks on the loop's thread. There `onParamChanged` records the agreed
 * layout and size, and `onProcess` hands the newest buffer to `keep`, which copies it under the
 * mutex. Callers read the copy under that same mutex and never touch PipeWire's buffers. An error
 * or a lost connection sets `ended_`, which nothing clears, so a stream that has ended must be
 * replaced by a new one.
 */
#include "platform/linux/pipewire/PipeWireFrameStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

// PipeWire's headers are C: they build parameters with designated
// initialisers in C's order and leave some fields unnamed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wpedantic"
#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#pragma GCC diagnostic pop

namespace tavrin::platform {

namespace {

// Shared by all streams of the process, so `pw_init` runs once however many casts are opened, even
// from several threads at a time.
std::once_flag pipeWireInitialised;

// An empty result makes `onParamChanged` fail the stream, and `keep` drops buffers while there is
// no layout. A format added here must also be offered in `videoFormats` and handled by the channel
// order in `crop`.
std::optional<PipeWireFrameStream::PixelLayout> layoutOf(std::uint32_t format) {
    switch (format) {
        case SPA_VIDEO_FORMAT_BGRx: return PipeWireFrameStream::PixelLayout::bgrx;
        case SPA_VIDEO_FORMAT_BGRA: return PipeWireFrameStream::PixelLayout::bgra;
        case SPA_VIDEO_FORMAT_RGBx: return PipeWireFrameStream::PixelLayout::rgbx;
        case SPA_VIDEO_FORMAT_RGBA: return PipeWireFrameStream::PixelLayout::rgba;
        default: return std::nullopt;
    }
}

// The formats we read, the sizes and rates we take.
const spa_pod* videoFormats(spa_pod_builder& builder) {
    spa_rectangle defaultSize{1920, 1080};
    spa_rectangle smallest{1, 1};
    spa_rectangle largest{16384, 16384};
    spa_fraction defaultRate{30, 1};
    spa_fraction slowest{0, 1};
    spa_fraction fastest{240, 1};
    // In a choice the first value is the preferred one and the alternatives follow, so BGRx stands
    // twice and the count is 5 for four formats. The ranges go default, minimum, maximum; a
    // minimum rate of 0/1 also admits streams of variable rate. The result points into the
    // builder's storage, which must live until the stream has been connected.
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,
        SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &smallest, &largest),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &slowest, &fastest)));
}

// Buffers in memory we can map (no DMA-BUF: no modifiers are offered), and
// the header that marks a damaged buffer.
void memoryBuffers(spa_pod_builder& builder, std::vector<const spa_pod*>& params) {
    // The data types are a bit mask, one bit for each kind of memory accepted. As in
    // `videoFormats`, the pods lie in the builder's storage and are valid as long as it is.
    params.push_back(static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
        SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd)))));
    params.push_back(static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
        SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header)))));
}

// [start, start + length) within [0, limit), as [first, end); empty when
// they do not meet. Never overflows, whatever the values.
std::pair<std::int64_t, std::int64_t> overlap(std::int64_t start, std::int64_t length, std::int64_t limit) {
    // With a limit of 1920, a start of -10 and a length of 50 become length 40 and start 0, giving
    // [0, 40). A start of 1900 with length 100 exceeds the 20 left and gives [1900, 1920).
    // Comparing with `limit - start` avoids adding a huge length to the start.
    if (length <= 0 || limit <= 0 || start >= limit) return {0, 0};
    if (start < 0) {
        if (start + length <= 0) return {0, 0};
        length += start;
        start = 0;
    }
    return {start, length > limit - start ? limit : start + length};
}

}  // namespace

// The listeners hold this object's address, so it must stay where it was allocated; moving the
// `unique_ptr` that owns it is fine.
struct PipeWireFrameStream::Impl {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook coreListener{};
    spa_hook streamListener{};

    // Read on the loop's thread only.
    std::optional<PixelLayout> layout;
    // Set by `onParamChanged` and read by `keep`, both on the loop's thread, hence no lock.
    // Callers get `frameWidth` and `frameHeight` instead, which describe the picture actually
    // stored and may lag behind a new negotiation.
    std::int64_t negotiatedWidth = 0;
    std::int64_t negotiatedHeight = 0;

    mutable std::mutex mutex;  // guards the frame and `ended_`
    std::condition_variable changed;
    std::vector<std::uint8_t> frame;  // packed rows, `frameLayout`
    std::int64_t frameWidth = 0;
    std::int64_t frameHeight = 0;
    PixelLayout frameLayout = PixelLayout::bgrx;
    // Only ever counts up; above zero it also tells that `frame` holds a picture.
    std::uint64_t frames = 0;
    bool ended_ = false;

    // Stopping the loop first ends its thread, so no callback runs there during the teardown and
    // the loop's lock is not needed. The rest goes in reverse order of creation, as each object
    // uses the one before it. Null checks let `open` drop a half-built object at any step. The
    // caller must not hold the loop's lock, because stopping joins the thread.
    ~Impl() {
        if (loop) pw_thread_loop_stop(loop);
        if (stream) pw_stream_destroy(stream);
        if (core) pw_core_disconnect(core);
        if (context) pw_context_destroy(context);
        if (loop) pw_thread_loop_destroy(loop);
    }

    // Wakes `waitForFrame` too, so a caller does not sit out its timeout on a stream that has
    // failed. Calling it again changes nothing.
    void end() {
        {
            std::lock_guard lock(mutex);
            ended_ = true;
        }
        changed.notify_all();
    }

    // Checks the buffer first and takes the mutex just for the copy. A rejected buffer changes
    // neither `frame` nor `frames`, so callers go on seeing the last good picture.
    void keep(const spa_buffer& buffer) {
        if (!layout || buffer.n_datas < 1) return;
        const spa_data& data = buffer.datas[0];
        if (!data.data || !data.chunk) return;
        if (const auto* header =
                static_cast<const spa_meta_header*>(spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)));
            header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED)) {
            return;
        }
        if (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) return;
        const std::int64_t width = negotiatedWidth;
        const std::int64_t height = negotiatedHeight;
        // Rows may be padded, so the producer's stride counts; without a positive one the rows are
        // taken as packed, four bytes a pixel.
        const std::int64_t stride = data.chunk->stride > 0 ? data.chunk->stride : width * 4;
        // PipeWire asks readers to take the offset modulo `maxsize`; the 1 keeps an empty buffer
        // from causing a division by zero.
        const std::uint64_t offset = data.chunk->offset % std::max<std::uint32_t>(data.maxsize, 1);
        // A buffer without the whole picture (a compositor may send one
        // that only moves the pointer) leaves the newest frame as it was.
        if (width <= 0 || height <= 0 || stride < width * 4 || data.chunk->size == 0) return;
        // The last row needs its pixels but not its padding. For 1920 × 1080 with a stride of 8192
        // that is 8192 × 1079 + 7680 = 8846848 bytes after the offset; a smaller `maxsize` would
        // let the copy below read past the mapping.
        if (offset + static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height - 1) +
                static_cast<std::uint64_t>(width) * 4 >
            data.maxsize) {
            return;
        }
        const auto* source = static_cast<const std::uint8_t*>(data.data) + offset;
        {
            // Size, layout and pixels change under one lock, so `grab` cannot pair a new size with
            // old pixels. Padding is dropped row by row, which is why `grab` can use `frameWidth *
            // 4` as its stride.
            std::lock_guard lock(mutex);
            frame.resize(static_cast<std::size_t>(width * height * 4));
            for (std::int64_t row = 0; row < height; ++row) {
                std::memcpy(frame.data() + row * width * 4, source + row * stride, static_cast<std::size_t>(width * 4));
            }
            frameWidth = width;
            frameHeight = height;
            frameLayout = *layout;
            ++frames;
        }
        changed.notify_all();
    }

    static void onProcess(void* self) {
        auto* impl = static_cast<Impl*>(self);
        // Only the newest buffer matters; the older ones go straight back.
        pw_buffer* newest = nullptr;
        while (pw_buffer* next = pw_stream_dequeue_buffer(impl->stream)) {
            if (newest) pw_stream_queue_buffer(impl->stream, newest);
            newest = next;
        }
        if (!newest) return;
        // The copy must be done before the buffer is queued again, since the producer may then
        // overwrite it. A buffer that `keep` rejects is returned as well, or the stream would run
        // out of buffers.
        if (newest->buffer) impl->keep(*newest->buffer);
        pw_stream_queue_buffer(impl->stream, newest);
    }

    static void onParamChanged(void* self, std::uint32_t id, const spa_pod* param) {
        auto* impl = static_cast<Impl*>(self);
        // A null param means that the format was cleared, not that a new one was agreed; the
        // recorded format then stays.
        if (id != SPA_PARAM_Format || !param) return;
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0) return;
        impl->layout = layoutOf(info.format);
        impl->negotiatedWidth = info.size.width;
        impl->negotiatedHeight = info.size.height;
        // Setting the error moves the stream to its error state, which reaches `onStateChanged`
        // and ends it for waiting callers.
        if (!impl->layout) {
            pw_stream_set_error(impl->stream, -EINVAL, "unsupported video format");
            return;
        }
        // The buffer parameters answer the agreed format, so they are sent from here and not with
        // the connect call. `storage` must outlive the update, as the pods lie in it.
        std::uint8_t storage[1024];
        spa_pod_builder builder{};
        spa_pod_builder_init(&builder, storage, sizeof storage);
        std::vector<const spa_pod*> params;
        memoryBuffers(builder, params);
        pw_stream_update_params(impl->stream, params.data(), static_cast<std::uint32_t>(params.size()));
    }

    static void onStateChanged(void* self, pw_stream_state, pw_stream_state state, const char*) {
        auto* impl = static_cast<Impl*>(self);

        if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) impl->end();
    }

    static void onCoreError(void* self, std::uint32_t id, int, int, const char*) {
        // The remote went away (the desktop closed the cast's connection).
        if (id == PW_ID_CORE) static_cast<Impl*>(self)->end();
    }
};

namespace {

// PipeWire keeps a pointer to this table instead of a copy, so it has to outlive the streams. The
// version tells which fields exist, and callbacks left null are not called.
const pw_stream_events streamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = &PipeWireFrameStream::Impl::onStateChanged;
    events.param_changed = &PipeWireFrameStream::Impl::onParamChanged;
    events.process = &PipeWireFrameStream::Impl::onProcess;
    return events;
}();

const pw_core_events coreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = &PipeWireFrameStream::Impl::onCoreError;
    return events;
}();

}  // namespace

PipeWireFrameStream::PipeWireFrameStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PipeWireFrameStream::~PipeWireFrameStream() = default;

std::expected<std::unique_ptr<PipeWireFrameStream>, std::string> PipeWireFrameStream::open(int remoteFd,
                                                                                           std::uint32_t nodeId) {
    // `F_GETFD` fails on a number that is not an open descriptor, so there is nothing to close on
    // this path.
    if (remoteFd < 0 || ::fcntl(remoteFd, F_GETFD) < 0) return std::unexpected("no PipeWire connection was given");
    std::call_once(pipeWireInitialised, [] { pw_init(nullptr, nullptr); });
    auto impl = std::make_unique<Impl>();
    impl->loop = pw_thread_loop_new("tavrin-cast", nullptr);
    // Until the core takes the descriptor, each failure has to close it here; later ones must not,
    // or it would be closed twice.
    if (!impl->loop) {
        ::close(remoteFd);
        return std::unexpected("PipeWire's loop could not be made");
    }
    impl->context = pw_context_new(pw_thread_loop_get_loop(impl->loop), nullptr, 0);
    if (!impl->context || pw_thread_loop_start(impl->loop) < 0) {
        ::close(remoteFd);
        return std::unexpected("PipeWire's loop could not be started");
    }
    // The loop's thread is running by now, so PipeWire objects may be touched from this thread
    // only under the loop's lock. It also holds back events until the listeners are in place.
    pw_thread_loop_lock(impl->loop);
    // The core owns the descriptor from here, whether it connects or not.
    impl->core = pw_context_connect_fd(impl->context, remoteFd, nullptr, 0);
    if (!impl->core) {
        // Unlocked before returning, because destroying `impl` stops the loop and would otherwise
        // wait for a thread that needs this lock.
        pw_thread_loop_unlock(impl->loop);
        return std::unexpected("the screen cast's PipeWire connection was refused");
    }
    pw_core_add_listener(impl->core, &impl->coreListener, &coreEvents, impl.get());
    impl->stream = pw_stream_new(impl->core, "tavrin-screen-cast",
                                 pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                   PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!impl->stream) {
        pw_thread_loop_unlock(impl->loop);
        return std::unexpected("the screen cast's stream could not be made");
    }
    pw_stream_add_listener(impl->stream, &impl->streamListener, &streamEvents, impl.get());
    std::uint8_t storage[1024];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, storage, sizeof storage);
    const spa_pod* formats = videoFormats(builder);
    // `MAP_BUFFERS` makes PipeWire map the memory that `keep` reads. Without the real-time process
    // flag, `onProcess` runs on the loop's thread, where it may block on the mutex and allocate.
    const int connected =
        pw_stream_connect(impl->stream, PW_DIRECTION_INPUT, nodeId,
                          static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                          &formats, 1);
    pw_thread_loop_unlock(impl->loop);
    // This catches an immediate failure; a refusal that comes later arrives as a state change and
    // shows up in `ended`.
    if (connected < 0) return std::unexpected("the screen cast's stream could not be joined");
    return std::unique_ptr<PipeWireFrameStream>(new PipeWireFrameStream(std::move(impl)));
}

bool PipeWireFrameStream::waitForFrame(std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    // The condition is tested before sleeping, so once a frame has come this returns at once; it
    // does not wait for a newer one.
    impl_->changed.wait_for(lock, timeout, [&] { return impl_->frames > 0 || impl_->ended_; });
    return impl_->frames > 0 && !impl_->ended_;
}

bool PipeWireFrameStream::ended() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->ended_;
}

std::pair<std::int64_t, std::int64_t> PipeWireFrameStream::frameSize() const {
    std::lock_guard lock(impl_->mutex);
    return {impl_->frameWidth, impl_->frameHeight};
}

std::uint64_t PipeWireFrameStream::framesReceived() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->frames;
}

// Holds the mutex while cropping, so an arriving frame waits until the rectangle has been copied.
// A rectangle partly outside the screen gives a smaller image, not a padded one.
std::optional<ScreenImage> PipeWireFrameStream::grab(std::int64_t x, std::int64_t y, std::int64_t width,
                                                     std::int64_t height) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->ended_ || impl_->frames == 0) return std::nullopt;
    return crop(impl_->frame.data(), impl_->frameWidth, impl_->frameHeight, impl_->frameWidth * 4,
                impl_->frameLayout, x, y, width, height);
}

// Needs no stream, so it works on any pixels in a known layout. `stride` may exceed `frameWidth *
// 4`, and `frame` must hold all the rows that the rectangle meets.
std::optional<ScreenImage> PipeWireFrameStream::crop(const std::uint8_t* frame, std::int64_t frameWidth,
                                                     std::int64_t frameHeight, std::int64_t stride,
                                                     PixelLayout layout, std::int64_t x, std::int64_t y,
                                                     std::int64_t width, std::int64_t height) {
    const auto [left, right] = overlap(x, width, frameWidth);
    const auto [top, bottom] = overlap(y, height, frameHeight);
    if (right <= left || bottom <= top) return std::nullopt;
    const bool redFirst = layout == PixelLayout::rgbx || layout == PixelLayout::rgba;
    ScreenImage image;
    image.width = right - left;
    image.height = bottom - top;
    image.pixels.resize(static_cast<std::size_t>(image.width * image.height * 4));
    std::uint8_t* out = image.pixels.data();
    for (std::int64_t row = top; row < bottom; ++row) {
        const std::uint8_t* in = frame + row * stride + left * 4;
        for (std::int64_t column = left; column < right; ++column, in += 4, out += 4) {
            // Swaps the first and third bytes for the blue-first layouts: 10, 20, 30 in BGRx
            // becomes 30, 20, 10, 255. The fourth byte is not copied, since in the x layouts it
            // carries no alpha.
            out[0] = redFirst ? in[0] : in[2];
            out[1] = in[1];
            out[2] = redFirst ? in[2] : in[0];
            out[3] = 255;
        }
    }
    return image;
}

}  // namespace tavrin::platform
