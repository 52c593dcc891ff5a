// tavrin_window_watch [OPTIONS] -- COMMAND [ARG ...]
//
// Times a program's window from the outside, as a user sees it, on the X
// display in $DISPLAY:
//   - mapped_ms: from just before exec until the program's first top-level
//     window (larger than 50x50) is mapped;
//   - first_frame_ms: until the first damage (drawing) on that window (the
//     program is ended right after, unless keys are to be typed);
//     first_frame_cpu_ms: the processor time the program (all its threads)
//     spent until then, read as soon as the drawing is seen: steadier than
//     first_frame_ms on a loaded machine, where that includes waiting for a
//     processor;
//   - with --keys TEXT: each character is typed with XTest into the window
//     once it has been quiet for a while (--quiet, default 300 ms); key_ms is the time from the key to
//     the window's last damage before a quiet gap (--settle, default 250 ms),
//     i.e. until the list is in its final state. Prints each key's figure and
//     the median and 95th percentile over all keys of all --rounds (each
//     round types TEXT, then erases it with BackSpace, untimed).
//     key_drawn_ms is the time to the first drawing at least --after ms
//     (default 0) after the key: given the program's typing pause, the
//     first drawing of the new list, before any animation of the window.
//     --trace prints every damage after a key on standard error; with
//     --dump DIR as well, the band (below) after each of those drawings is
//     written to DIR as KEYNUMBER-KEY-MS.ppm, to see what each frame changed.
//     With --band Y0:Y1, key_final_ms is the time to the drawing after
//     which the window's rows Y0..Y1 (the list's first rows, with their
//     icons) no longer change before the quiet gap: the list in its final
//     look, also when its icons come a frame after its texts. The band is
//     read (GetImage) after every drawing, which the watcher does while the
//     program runs: a little processor time taken from it.
//     key_cpu_ms is the processor time the program (all its threads) spent
//     from the key until that final state: steadier than the times above on
//     a loaded machine, where they include waiting for a processor.
//   - with --summon: once the first drawing is done, Escape is typed and,
//     once the window is unmapped and quiet, the palette's hot key (Alt+Space)
//     brings it back, as a user would: summon_ms is the time from the key to
//     the window mapped again, summon_drawn_ms to its first drawing after
//     that, summon_settled_ms to its last drawing before a quiet gap
//     (--quiet), summon_cpu_ms the program's processor time until then. The keys
//     (if any) are typed afterwards.
//   - with --searches N: after the keys above, N searches are typed as a
//     user types them (each query's letters 40 ms apart, then, once the
//     window is quiet (--quiet), erased with BackSpace and let settle);
//     the queries are 50 different words and numbers, used again beyond 50.
//     Untimed: they are there for the memory figures below.
//   - rss_kb and anon_kb of the program at the end (from /proc); with
//     --smaps FILE, the program's /proc/PID/smaps is copied there too.
// Then the program is ended (SIGTERM, SIGKILL after 2 s).
//
// One "key value" a line on standard output. Exits 1 when the window never
// maps within --timeout seconds (default 20).
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Options {
    std::string keys;
    int rounds = 1;
    int settleMs = 250;
    int afterMs = 0;
    int quietMs = 300;
    int timeoutS = 20;
    int bandTop = -1;
    int bandBottom = -1;
    bool trace = false;
    std::string dumpDir;
    bool summon = false;
    int searches = 0;
    std::string smapsFile;
    std::vector<char*> command;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--trace") {
            options.trace = true;
            continue;
        }
        if (arg == "--summon") {
            options.summon = true;
            continue;
        }
        if (i + 1 >= argc) return std::nullopt;
        if (arg == "--keys") options.keys = argv[++i];
        else if (arg == "--rounds") options.rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--after") options.afterMs = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--settle") options.settleMs = std::max(10, std::atoi(argv[++i]));
        else if (arg == "--quiet") options.quietMs = std::max(10, std::atoi(argv[++i]));
        else if (arg == "--timeout") options.timeoutS = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--dump") options.dumpDir = argv[++i];
        else if (arg == "--searches") options.searches = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--smaps") options.smapsFile = argv[++i];
        else if (arg == "--band") {
            if (std::sscanf(argv[++i], "%d:%d", &options.bandTop, &options.bandBottom) != 2 || options.bandTop < 0 ||
                options.bandBottom <= options.bandTop) {
                return std::nullopt;
            }
        }
        else return std::nullopt;
    }
    for (; i < argc; ++i) options.command.push_back(argv[i]);
    if (options.command.empty()) return std::nullopt;
    options.command.push_back(nullptr);
    return options;
}

class Watch {
public:
    explicit Watch(xcb_connection_t* c) : c_(c) {
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, screen_->root, XCB_CW_EVENT_MASK, &mask);
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
        if (damage && damage->present) {
            damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
            free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
        }
        xcb_flush(c);
    }

    bool hasDamage() const { return damageEvent_ >= 0; }

    // Waits for the first large top-level window to map.
    std::optional<xcb_window_t> waitForMap(Clock::time_point deadline) {
        while (Clock::now() < deadline) {
            xcb_generic_event_t* event = next(deadline);
            if (!event) continue;
            const int type = event->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY) {
                auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                const xcb_window_t window = map->window;
                free(event);
                if (isLarge(window)) return window;
                continue;
            }
            if (type == damageEvent_) noteDamage(event);
            free(event);
        }
        return std::nullopt;
    }

    // Waits until `window` is mapped (true) or unmapped (false); damage seen
    // meanwhile still counts.
    bool waitForMapping(xcb_window_t window, bool mapped, Clock::time_point deadline) {
        const int wanted = mapped ? XCB_MAP_NOTIFY : XCB_UNMAP_NOTIFY;
        while (Clock::now() < deadline) {
            xcb_generic_event_t* event = next(deadline);
            if (!event) continue;
            const int type = event->response_type & 0x7f;
            bool found = false;
            if (type == wanted) {
                const xcb_window_t which = mapped ? reinterpret_cast<xcb_map_notify_event_t*>(event)->window
                                                  : reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window;
                found = which == window;
            } else if (type == damageEvent_) {
                noteDamage(event);
            }
            free(event);
            if (found) return true;
        }
        return false;
    }

    // The time of the first damage after `from`, bounded by `until`.
    std::optional<Clock::time_point> damageAfter(Clock::time_point from, Clock::time_point until) {
        while (Clock::now() < until) {
            if (lastDamage_ && *lastDamage_ >= from) return lastDamage_;
            xcb_generic_event_t* event = next(until);
            if (!event) continue;
            if ((event->response_type & 0x7f) == damageEvent_) noteDamage(event);
            free(event);
        }
        return std::nullopt;
    }

    void trackDamage(xcb_window_t window) {
        if (!hasDamage()) return;
        damage_ = xcb_generate_id(c_);
        xcb_damage_create(c_, damage_, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        xcb_flush(c_);
    }

    // Collects damage until `gap` passes without any or `until`; returns the
    // time of the last damage seen (nullopt when none).
    std::optional<Clock::time_point> settle(std::chrono::milliseconds gap, Clock::time_point until,
                                            std::optional<Clock::time_point> firstFrom = std::nullopt,
                                            std::optional<Clock::time_point>* first = nullptr) {
        std::optional<Clock::time_point> last;
        Clock::time_point quietSince = Clock::now();
        while (true) {
            const auto now = Clock::now();
            if (now >= until || now - quietSince >= gap) return last;
            xcb_generic_event_t* event = next(std::min(until, quietSince + gap));
            if (!event) continue;
            if ((event->response_type & 0x7f) == damageEvent_) {
                noteDamage(event);
                if (trace_) {
                    auto* area = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                    std::fprintf(stderr, "  damage +%.1f ms %ux%u+%d+%d\n", msBetween(*trace_, *lastDamage_),
                                 area->area.width, area->area.height, area->area.x, area->area.y);
                }
                last = lastDamage_;
                quietSince = *lastDamage_;
                if (first && firstFrom && !*first && *lastDamage_ >= *firstFrom) *first = lastDamage_;
                if (band_) {
                    const auto hash = bandHash();
                    if (!bandChanged_ || hash != bandHash_) bandChanged_ = lastDamage_;
                    bandHash_ = hash;
                }
            }
            free(event);
        }
    }

    void waitForDamage(Clock::time_point until) {
        while (!firstDamage_ && Clock::now() < until) {
            xcb_generic_event_t* event = next(until);
            if (!event) continue;
            if ((event->response_type & 0x7f) == damageEvent_) noteDamage(event);
            free(event);
        }
    }

    std::optional<Clock::time_point> firstDamage() const { return firstDamage_; }

    // Rows top..bottom of `window` are hashed after each drawing; the time
    // of the last drawing that changed them is `bandChanged()`.
    void watchBand(xcb_window_t window, int top, int bottom) {
        band_ = {window, top, bottom};
        bandHash_ = bandHash();
    }
    // Forgets when the band last changed (a new key).
    void resetBand() { bandChanged_.reset(); }
    std::optional<Clock::time_point> bandChanged() const { return bandChanged_; }

    // With --trace, each damage is printed relative to this time.
    void traceFrom(std::optional<Clock::time_point> from) { trace_ = from; }

    void focus(xcb_window_t window) {
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(c_);
    }

    // Presses `code` with `modifier` held.
    void chord(xcb_keycode_t modifier, xcb_keycode_t code) {
        xcb_test_fake_input(c_, XCB_KEY_PRESS, modifier, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c_, XCB_KEY_RELEASE, modifier, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c_);
    }

    void type(xcb_keycode_t code) {
        xcb_test_fake_input(c_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c_);
    }

    // The key code whose unshifted symbol is `keysym`.
    std::optional<xcb_keycode_t> keycode(uint32_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* reply = xcb_get_keyboard_mapping_reply(
            c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
        if (!reply) return std::nullopt;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        std::optional<xcb_keycode_t> found;
        for (int k = 0; k < count && !found; ++k) {
            if (syms[k * reply->keysyms_per_keycode] == keysym) found = static_cast<xcb_keycode_t>(setup->min_keycode + k);
        }
        free(reply);
        return found;
    }

private:
    xcb_generic_event_t* next(Clock::time_point deadline) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(c_)) return event;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0) return nullptr;
        fd_set fds;
        FD_ZERO(&fds);
        const int fd = xcb_get_file_descriptor(c_);
        FD_SET(fd, &fds);
        timeval tv{static_cast<time_t>(left.count() / 1000000), static_cast<suseconds_t>(left.count() % 1000000)};
        select(fd + 1, &fds, nullptr, nullptr, &tv);
        return xcb_poll_for_event(c_);
    }

    std::uint64_t bandHash() {
        auto* geometry = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, band_->window), nullptr);
        if (!geometry) return 0;
        const int width = geometry->width;
        const int bottom = std::min<int>(band_->bottom, geometry->height);
        free(geometry);
        if (bottom <= band_->top) return 0;
        auto* image = xcb_get_image_reply(
            c_,
            xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, band_->window, 0, static_cast<int16_t>(band_->top),
                          static_cast<uint16_t>(width), static_cast<uint16_t>(bottom - band_->top), ~0u),
            nullptr);
        if (!image) return 0;
        if (!dumpDir_.empty() && trace_ && lastDamage_) dumpBand(image, width, bottom - band_->top);
        // FNV-1a over the pixels.
        std::uint64_t hash = 14695981039346656037ull;
        const uint8_t* data = xcb_get_image_data(image);
        for (int i = 0, n = xcb_get_image_data_length(image); i < n; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
        free(image);
        return hash;
    }

    // The band as a binary PPM (the server's pixels are BGRX).
    void dumpBand(xcb_get_image_reply_t* image, int width, int height) {
        char name[64];
        std::snprintf(name, sizeof name, "/%02d-%c-%06.1f.ppm", dumpKey_, dumpChar_, msBetween(*trace_, *lastDamage_));
        std::FILE* file = std::fopen((dumpDir_ + name).c_str(), "wb");
        if (!file) return;
        std::fprintf(file, "P6\n%d %d\n255\n", width, height);
        const uint8_t* data = xcb_get_image_data(image);
        const int stride = xcb_get_image_data_length(image) / height;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t* pixel = data + y * stride + x * 4;
                const uint8_t rgb[3] = {pixel[2], pixel[1], pixel[0]};
                std::fwrite(rgb, 1, 3, file);
            }
        }
        std::fclose(file);
    }

public:
    // With --dump, where band images go and the key they follow.
    void dumpTo(std::string dir) { dumpDir_ = std::move(dir); }
    void dumpKey(int number, char key) {
        dumpKey_ = number;
        dumpChar_ = key;
    }

private:
    void noteDamage(xcb_generic_event_t* event) {
        const auto now = Clock::now();
        if (!firstDamage_) firstDamage_ = now;
        lastDamage_ = now;
        auto* notify = reinterpret_cast<xcb_damage_notify_event_t*>(event);
        xcb_damage_subtract(c_, notify->damage, XCB_NONE, XCB_NONE);
        xcb_flush(c_);
    }

    bool isLarge(xcb_window_t window) {
        auto* geometry = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
        if (!geometry) return false;
        const bool large = geometry->width > 50 && geometry->height > 50;
        free(geometry);
        return large;
    }

    xcb_connection_t* c_;
    xcb_screen_t* screen_ = nullptr;
    int damageEvent_ = -1;
    xcb_damage_damage_t damage_ = 0;
    std::optional<Clock::time_point> firstDamage_;
    std::optional<Clock::time_point> lastDamage_;
    std::optional<Clock::time_point> trace_;
    struct Band {
        xcb_window_t window;
        int top;
        int bottom;
    };
    std::optional<Band> band_;
    std::string dumpDir_;
    int dumpKey_ = 0;
    char dumpChar_ = '?';
    std::uint64_t bandHash_ = 0;
    std::optional<Clock::time_point> bandChanged_;
};

long procField(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    }
    return -1;
}

// Processor time of all the program's threads so far, in ms (the
// scheduler's nanosecond account, not the 10 ms ticks of /proc/PID/stat).
double cpuMs(pid_t pid) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    double total = 0;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        unsigned long long runNs = 0;
        if (schedstat >> runNs) total += static_cast<double>(runNs) / 1e6;
    }
    return total;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void end(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Hides the window with Escape and brings it back with Alt+Space; prints
// the summon figures (or why there are none).
void summonAgain(Watch& watch, xcb_window_t window, pid_t pid, int quietMs) {
    const auto quiet = std::chrono::milliseconds(quietMs);
    watch.settle(quiet, Clock::now() + std::chrono::seconds(5));
    watch.focus(window);
    const auto escape = watch.keycode(0xff1b);
    const auto alt = watch.keycode(0xffe9);
    const auto space = watch.keycode(0x20);
    if (!escape || !alt || !space) {
        std::fprintf(stderr, "no key for Escape, Alt or Space\n");
        return;
    }
    watch.type(*escape);
    if (!watch.waitForMapping(window, false, Clock::now() + std::chrono::seconds(3))) {
        std::fprintf(stderr, "Escape did not hide the window\n");
        return;
    }
    watch.settle(quiet, Clock::now() + std::chrono::seconds(3));
    const double cpuBefore = cpuMs(pid);
    const auto pressed = Clock::now();
    watch.chord(*alt, *space);
    if (!watch.waitForMapping(window, true, pressed + std::chrono::seconds(5))) {
        std::fprintf(stderr, "the hot key did not bring the window back\n");
        return;
    }
    const auto mapped = Clock::now();
    std::printf("summon_ms %.1f\n", msBetween(pressed, mapped));
    if (const auto drawn = watch.damageAfter(mapped, mapped + std::chrono::seconds(3))) {
        std::printf("summon_drawn_ms %.1f\n", msBetween(pressed, *drawn));
    }
    if (const auto last = watch.settle(quiet, pressed + std::chrono::seconds(3))) {
        std::printf("summon_settled_ms %.1f\n", msBetween(pressed, *last));
    }
    std::printf("summon_cpu_ms %.1f\n", cpuMs(pid) - cpuBefore);
    watch.focus(window);
}

// The query of the `index`th typed search: 50 different ones, lower-case
// letters, digits and spaces (keys without Shift).
std::string searchQuery(int index) {
    static constexpr const char* kWords[] = {"bench", "app", "term", "util", "entry",
                                             "report", "generated", "test", "calc", "files"};
    const int n = index % 50;
    std::string query = kWords[n % 10];
    if (n >= 10) query += " " + std::to_string(n * 7 % 500);
    return query;
}

// Types `count` searches into `window`, each erased before the next.
void typeSearches(Watch& watch, xcb_window_t window, int count, int quietMs) {
    const auto backspace = watch.keycode(0xff08);
    if (!backspace) {
        std::fprintf(stderr, "no key for BackSpace\n");
        return;
    }
    const auto quiet = std::chrono::milliseconds(quietMs);
    watch.settle(quiet, Clock::now() + std::chrono::seconds(5));
    watch.focus(window);
    for (int i = 0; i < count; ++i) {
        const std::string query = searchQuery(i);
        for (const char ch : query) {
            const auto code = watch.keycode(static_cast<unsigned char>(ch));
            if (!code) continue;
            watch.type(*code);
            watch.settle(std::chrono::milliseconds(40), Clock::now() + std::chrono::milliseconds(40));
        }
        watch.settle(quiet, Clock::now() + std::chrono::seconds(3));
        for (std::size_t k = 0; k < query.size(); ++k) {
            watch.type(*backspace);
            watch.settle(std::chrono::milliseconds(20), Clock::now() + std::chrono::milliseconds(20));
        }
        watch.settle(quiet, Clock::now() + std::chrono::seconds(3));
    }
}

void copySmaps(pid_t pid, const std::string& to) {
    std::ifstream from("/proc/" + std::to_string(pid) + "/smaps");
    std::ofstream out(to);
    out << from.rdbuf();
}

}  // namespace

int main(int argc, char** argv) {
    auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: %s [--trace [--dump DIR]] [--summon] [--keys TEXT] [--after MS] [--band Y0:Y1] [--rounds N] [--searches N] [--smaps FILE] [--settle MS] [--quiet MS] [--timeout S] -- COMMAND "
                     "[ARG ...]\n",
                     argv[0]);
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot connect to the X display\n");
        return 2;
    }
    Watch watch(c);

    pid_t pid = 0;
    const auto start = Clock::now();
    if (posix_spawnp(&pid, options->command[0], nullptr, nullptr, options->command.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", options->command[0]);
        return 2;
    }
    const auto window = watch.waitForMap(start + std::chrono::seconds(options->timeoutS));
    if (!window) {
        std::fprintf(stderr, "no window mapped\n");
        end(pid);
        return 1;
    }
    std::printf("mapped_ms %.1f\n", msBetween(start, Clock::now()));
    watch.trackDamage(*window);
    watch.waitForDamage(Clock::now() + std::chrono::seconds(5));
    const double firstFrameCpu = cpuMs(pid);
    if (watch.firstDamage()) {
        std::printf("first_frame_ms %.1f\n", msBetween(start, *watch.firstDamage()));
        std::printf("first_frame_cpu_ms %.1f\n", firstFrameCpu);
    }

    if (options->summon) summonAgain(watch, *window, pid, options->quietMs);

    if (!options->keys.empty()) {
        watch.settle(std::chrono::milliseconds(options->quietMs), Clock::now() + std::chrono::seconds(5));
        watch.focus(*window);
        const auto backspace = watch.keycode(0xff08);
        std::vector<double> times;
        std::vector<double> drawnTimes;
        std::vector<double> cpuTimes;
        std::vector<double> finalTimes;
        if (options->bandTop >= 0) watch.watchBand(*window, options->bandTop, options->bandBottom);
        if (!options->dumpDir.empty()) watch.dumpTo(options->dumpDir);
        int keyNumber = 0;
        for (int round = 0; round < options->rounds; ++round) {
            for (const char ch : options->keys) {
                const auto code = watch.keycode(static_cast<unsigned char>(ch));
                if (!code) {
                    std::fprintf(stderr, "no key for '%c'\n", ch);
                    continue;
                }
                const double cpuBefore = cpuMs(pid);
                const auto pressed = Clock::now();
                if (options->trace) {
                    watch.traceFrom(pressed);
                    watch.dumpKey(keyNumber++, ch);
                    std::fprintf(stderr, "key %c pressed at %.1f ms (monotonic clock)\n", ch,
                                 std::chrono::duration<double, std::milli>(pressed.time_since_epoch()).count());
                }
                watch.resetBand();
                watch.type(*code);
                std::optional<Clock::time_point> drawn;
                const auto last = watch.settle(std::chrono::milliseconds(options->settleMs),
                                               pressed + std::chrono::seconds(3),
                                               pressed + std::chrono::milliseconds(options->afterMs), &drawn);
                const double keyCpu = cpuMs(pid) - cpuBefore;
                const double ms = last ? msBetween(pressed, *last) : 0.0;
                const double drawnMs = drawn ? msBetween(pressed, *drawn) : ms;
                times.push_back(ms);
                drawnTimes.push_back(drawnMs);
                cpuTimes.push_back(keyCpu);
                std::printf("key_ms %c %.1f\nkey_drawn_ms %c %.1f\nkey_cpu_ms %c %.1f\n", ch, ms, ch, drawnMs, ch,
                            keyCpu);
                if (options->bandTop >= 0) {
                    const auto changed = watch.bandChanged();
                    const bool afterPause = changed && *changed >= pressed + std::chrono::milliseconds(options->afterMs);
                    const double finalMs = afterPause ? msBetween(pressed, *changed) : drawnMs;
                    finalTimes.push_back(finalMs);
                    std::printf("key_final_ms %c %.1f\n", ch, finalMs);
                }
                watch.traceFrom(std::nullopt);
                watch.settle(std::chrono::milliseconds(options->quietMs), Clock::now() + std::chrono::seconds(3));
            }
            for (std::size_t i = 0; backspace && i < options->keys.size(); ++i) {
                watch.type(*backspace);
                watch.settle(std::chrono::milliseconds(options->quietMs), Clock::now() + std::chrono::seconds(3));
            }
        }
        std::printf("key_ms_p50 %.1f\nkey_ms_p95 %.1f\n", percentile(times, 0.5), percentile(times, 0.95));
        std::printf("key_drawn_ms_p50 %.1f\nkey_drawn_ms_p95 %.1f\n", percentile(drawnTimes, 0.5),
                    percentile(drawnTimes, 0.95));
        std::printf("key_cpu_ms_p50 %.1f\nkey_cpu_ms_p95 %.1f\n", percentile(cpuTimes, 0.5),
                    percentile(cpuTimes, 0.95));
        if (!finalTimes.empty()) {
            std::printf("key_final_ms_p50 %.1f\nkey_final_ms_p95 %.1f\n", percentile(finalTimes, 0.5),
                        percentile(finalTimes, 0.95));
        }
    }
    if (options->searches > 0) typeSearches(watch, *window, options->searches, options->quietMs);
    if (!options->smapsFile.empty()) copySmaps(pid, options->smapsFile);
    std::printf("rss_kb %ld\nanon_kb %ld\n", procField(pid, "VmRSS:"), procField(pid, "RssAnon:"));
    std::fflush(stdout);
    end(pid);
    xcb_disconnect(c);
    return 0;
}
