#pragma once
// Screen casts through the desktop portal (org.freedesktop.portal.ScreenCast):
// a session for one monitor (or window), the pointer left out where the desktop can,
// started with the desktop's dialog, in which the user chooses the screen
// (or refuses). The portal then hands over a PipeWire connection to its
// stream, whose frames `openFrames` reads; the first frame is awaited
// (up to two seconds) before the cast counts as granted.
//
// The session is closed when the frames are let go, when a step fails, and
// for a cast still being set up when this object goes.
// Main thread only; answers come on the main executor.

#include "core/async/Executor.h"
#include "core/async/SerialExecutor.h"
#include "platform/capture/ScreenCasting.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace tavrin::platform {

class PortalBus;

class PortalScreenCast final : public ScreenCasting {
public:
    // Reads the frames of node `nodeId` of the PipeWire remote `remoteFd`
    // (taken over), waiting for the first one; runs on a worker thread.
    using FrameOpener =
        std::function<std::expected<std::unique_ptr<ScreenGrabbing>, std::string>(int remoteFd, std::uint32_t nodeId)>;

    // What the desktop offers to cast: a whole screen, or one window (the
    // frames are then the window's own picture).
    enum class Source : std::uint32_t { monitor = 1, window = 2 };

    // Nothing when there is no session bus or the portal offers no
    // ScreenCast interface, or none that casts `source`.
    static std::unique_ptr<PortalScreenCast> connect(Executor& main, FrameOpener openFrames,
                                                     Source source = Source::monitor,
                                                     std::string portalName = "org.freedesktop.portal.Desktop");
    ~PortalScreenCast() override;

    void startCast(std::function<void(ScreenCastAnswer)> completion) override;

    struct Attempt;

private:
    PortalScreenCast(Executor& main, std::shared_ptr<PortalBus> bus, FrameOpener openFrames, Source source,
                     bool hidesPointer);
    struct Requests;  // the portal requests of each step
    friend struct Requests;
    void selectSources(const std::shared_ptr<Attempt>& attempt);
    void start(const std::shared_ptr<Attempt>& attempt);
    void openFrames(const std::shared_ptr<Attempt>& attempt, std::uint32_t nodeId);
    void finish(const std::shared_ptr<Attempt>& attempt, ScreenCastAnswer answer);

    Executor& main_;
    std::shared_ptr<PortalBus> bus_;
    FrameOpener openFrames_;
    Source source_;
    bool hidesPointer_;
    SerialExecutor opener_{"tavrin-cast"};
    std::weak_ptr<Attempt> current_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tavrin::platform
