/*
 * Reads a rectangle of the root window and returns it as tightly packed RGBA bytes. connect()
 * picks the screen, records its byte order and channel masks, and refuses pixel layouts that
 * convert() could not read. grab() clips the rectangle, tries the shared segment first and falls
 * through to a plain image request; both paths end in convert(). Connection carries the state from
 * one grab to the next, and a grab may replace the segment or switch shared memory off.
 */
#include "platform/linux/x11/XcbScreenGrabber.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace tavrin::platform {

namespace {

struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    // True for eight contiguous bits: 0x00ff0000 shifted by 16 is 0xff, while a ten-bit mask gives
    // 0x3ff and a zero mask gives 0, so both are refused.
    bool valid() const { return (mask >> shift) == 0xff; }
    std::uint8_t of(std::uint32_t pixel) const { return static_cast<std::uint8_t>((pixel & mask) >> shift); }
};

// countr_zero(0) is 32, and shifting a 32-bit value that far is undefined, so an empty mask gets
// shift 0 and then fails valid().
Channel channel(std::uint32_t mask) { return {mask, mask ? std::countr_zero(mask) : 0}; }

}  // namespace

struct XcbScreenGrabber::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    int screenNumber = 0;
    std::uint8_t depth = 0;
    Channel red, green, blue;
    bool lsbFirst = true;
    bool sharedMemory = false;
    // The kept segment.
    xcb_shm_seg_t segment = 0;
    int segmentId = -1;
    void* segmentAddress = nullptr;
    std::size_t segmentSize = 0;

    ~Connection() {
        // The detach request travels over the connection, so the segment has to go before the
        // disconnect.
        releaseSegment();
        if (c) xcb_disconnect(c);
    }

    void releaseSegment() {
        if (!segmentAddress) return;
        xcb_shm_detach(c, segment);
        // Requests are buffered; without the flush the server would stay attached, keeping the old
        // memory alive until something else sent the buffer.
        xcb_flush(c);
        shmdt(segmentAddress);
        segmentAddress = nullptr;
        segmentSize = 0;
    }

    // Makes the kept segment hold at least size bytes. It grows by replacement, so the old
    // contents and address are gone afterwards. On false no segment is kept and the fields still
    // say so, because they are set after the last step that can fail.
    bool ensureSegment(std::size_t size) {
        if (segmentAddress && segmentSize >= size) return true;
        releaseSegment();
        const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (id < 0) return false;
        void* address = shmat(id, nullptr, 0);
        // Marked for removal at once: it goes away with its last user,
        // even if this process dies.
        shmctl(id, IPC_RMID, nullptr);
        if (address == reinterpret_cast<void*>(-1)) return false;
        const xcb_shm_seg_t seg = xcb_generate_id(c);
        // The checked request waits for the server's verdict, so a refused attach shows up here
        // and not as a later failed grab. Our own mapping then has to be undone by hand.
        if (auto* error = xcb_request_check(c, xcb_shm_attach_checked(c, seg, static_cast<std::uint32_t>(id), 0))) {
            std::free(error);
            shmdt(address);
            return false;
        }
        segment = seg;
        segmentId = id;
        segmentAddress = address;
        segmentSize = size;
        return true;
    }

    // Z-pixmap bytes of the root visual into RGBA.
    void convert(const std::uint8_t* data, std::int64_t width, std::int64_t height, std::uint8_t* out) const {
        const std::size_t count = static_cast<std::size_t>(width * height);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* p = data + i * 4;
            // Assembles the pixel by the server's byte order, not this machine's. With the least
            // significant byte first, bytes 56 34 12 00 become 0x00123456; a red mask of
            // 0x00ff0000 then yields 0x12, green 0x34 and blue 0x56.
            const std::uint32_t pixel = lsbFirst ? (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                                    std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24)
                                                 : (std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 |
                                                    std::uint32_t(p[1]) << 16 | std::uint32_t(p[0]) << 24);
            std::uint8_t* o = out + i * 4;
            o[0] = red.of(pixel);
            o[1] = green.of(pixel);
            o[2] = blue.of(pixel);
            // The root window's fourth byte is not used as alpha; the result is opaque.
            o[3] = 255;
        }
    }
};

std::expected<std::unique_ptr<XcbScreenGrabber>, std::string> XcbScreenGrabber::connect() {
    auto x = std::make_unique<Connection>();
    x->c = xcb_connect(nullptr, &x->screenNumber);
    // xcb_connect() reports failure through a connection object in an error state, which still
    // needs xcb_disconnect(); Connection's destructor does that on each early return.
    if (!x->c || xcb_connection_has_error(x->c)) return std::unexpected("no X11 display");
    const xcb_setup_t* setup = xcb_get_setup(x->c);
    auto screens = xcb_setup_roots_iterator(setup);
    // xcb_connect() stored the display string's screen number; step to that entry, stopping if the
    // list is shorter.
    for (int i = 0; i < x->screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return std::unexpected("no X11 screen");
    const xcb_screen_t* screen = screens.data;
    x->root = screen->root;
    x->depth = screen->root_depth;
    x->lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;

    bool thirtyTwoBits = false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
        // Depth and storage size differ: a depth of 24 may be stored in 24 or 32 bits. convert()
        // steps four bytes per pixel, so the storage size decides.
        if (formats.data->depth == x->depth) thirtyTwoBits = formats.data->bits_per_pixel == 32;
    }
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id != screen->root_visual) continue;
            x->red = channel(visuals.data->red_mask);
            x->green = channel(visuals.data->green_mask);
            x->blue = channel(visuals.data->blue_mask);
        }
    }
    if (!thirtyTwoBits || !x->red.valid() || !x->green.valid() || !x->blue.valid()) {
        return std::unexpected("the display's pixels are not 32-bit RGB");
    }
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(x->c, &xcb_shm_id);
    // This is what the server claims; the first grab whose shared request fails clears the flag,
    // so usesSharedMemory() can turn from true to false.
    x->sharedMemory = shm && shm->present;
    return std::unique_ptr<XcbScreenGrabber>(new XcbScreenGrabber(std::move(x)));
}

XcbScreenGrabber::XcbScreenGrabber(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
XcbScreenGrabber::~XcbScreenGrabber() = default;

bool XcbScreenGrabber::usesSharedMemory() const { return connection_->sharedMemory; }

bool XcbScreenGrabber::blendsTranslucentWindows() {
    Connection& x = *connection_;
    // A compositing manager owns a selection named after its screen, such as "_NET_WM_CM_S0" for
    // screen 0. The owner is looked up on each call, so a manager started or stopped later is
    // noticed.
    const std::string name = "_NET_WM_CM_S" + std::to_string(x.screenNumber);
    auto* atom = xcb_intern_atom_reply(
        x.c, xcb_intern_atom(x.c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    if (!atom) return false;
    auto* owner = xcb_get_selection_owner_reply(x.c, xcb_get_selection_owner(x.c, atom->atom), nullptr);
    std::free(atom);
    const bool compositing = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return compositing;
}

std::optional<ScreenImage> XcbScreenGrabber::grab(std::int64_t x, std::int64_t y, std::int64_t width,
                                                  std::int64_t height) {
    Connection& cx = *connection_;
    // The root's size is asked for on each grab, since the screen can be resized while the
    // connection is open.
    auto* geometry = xcb_get_geometry_reply(cx.c, xcb_get_geometry(cx.c, cx.root), nullptr);
    if (!geometry) return std::nullopt;
    const std::int64_t rootWidth = geometry->width;
    const std::int64_t rootHeight = geometry->height;
    std::free(geometry);
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t right = std::min(x + width, rootWidth);
    const std::int64_t bottom = std::min(y + height, rootHeight);
    // Nothing of the rectangle is on the screen. A partial overlap yields a smaller image: x = -10
    // with width 100 gives left 0, right 90 and w = 90, so callers must go by the returned size.
    if (right <= left || bottom <= top) return std::nullopt;
    const std::int64_t w = right - left;
    const std::int64_t h = bottom - top;
    ScreenImage image{.width = w, .height = h, .pixels = std::vector<std::uint8_t>(std::size_t(w * h * 4))};
    const std::size_t bytes = image.pixels.size();

    // If no segment can be had, this grab uses the plain request, but sharedMemory stays set and
    // the next grab tries again.
    if (cx.sharedMemory && cx.ensureSegment(bytes)) {
        auto* reply = xcb_shm_get_image_reply(
            cx.c,
            xcb_shm_get_image(cx.c, cx.root, static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                              static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), ~0U,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, cx.segment, 0),
            nullptr);
        if (reply) {
            std::free(reply);
            cx.convert(static_cast<const std::uint8_t*>(cx.segmentAddress), w, h, image.pixels.data());
            return image;
        }
        // A display that lists the extension but cannot reach our memory
        // (a remote one): plain requests from now on.
        cx.releaseSegment();
        cx.sharedMemory = false;
    }
    auto* reply = xcb_get_image_reply(
        cx.c,
        xcb_get_image(cx.c, XCB_IMAGE_FORMAT_Z_PIXMAP, cx.root, static_cast<std::int16_t>(left),
                      static_cast<std::int16_t>(top), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), ~0U),
        nullptr);
    if (!reply) return std::nullopt;
    // convert() reads w * h * 4 bytes, so a shorter reply would be read past its end.
    const bool complete = static_cast<std::size_t>(xcb_get_image_data_length(reply)) >= bytes;
    if (complete) cx.convert(xcb_get_image_data(reply), w, h, image.pixels.data());
    std::free(reply);
    if (!complete) return std::nullopt;
    return image;
}

}  // namespace tavrin::platform
