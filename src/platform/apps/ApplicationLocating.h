#pragma once
// The platform's list of installed applications, in the order the catalog
// registers them. The catalog calls it from its own executors; an
// implementation may block on the disk and must never fail: what it cannot
// read it leaves out (and may report through its own diagnostics).
//
// beginScan() hands the same list out a few candidates at a time, so that the
// catalog can publish what it has registered while the rest is still being
// read. The default reads the whole list at the first call of next(); a
// locator that reads one file per application overrides it to read only as
// many as each call asks for. One scan at a time per locator; the scan may
// move between threads between calls.

#include "platform/apps/ApplicationCandidate.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrin::platform {

class ApplicationScan {
public:
    virtual ~ApplicationScan() = default;
    // Up to `count` (at least one) further candidates, in registration
    // order; empty once the list is exhausted.
    virtual std::vector<ApplicationCandidate> next(std::size_t count) = 0;
};

class ApplicationLocating {
public:
    virtual ~ApplicationLocating() = default;
    virtual std::vector<ApplicationCandidate> locateApplications() = 0;
    virtual std::unique_ptr<ApplicationScan> beginScan();
    // The folders the applications are listed from, where the platform has
    // such folders (the desktop entries' "applications" folders); paths.
    virtual std::vector<std::string> applicationFolders() const { return {}; }
};

namespace detail {

class WholeListScan final : public ApplicationScan {
public:
    explicit WholeListScan(ApplicationLocating& locator) : locator_(locator) {}

    std::vector<ApplicationCandidate> next(std::size_t count) override {
        if (!list_) list_ = locator_.locateApplications();
        const std::size_t take = std::min(std::max<std::size_t>(count, 1), list_->size() - position_);
        const auto first = list_->begin() + static_cast<std::ptrdiff_t>(position_);
        std::vector<ApplicationCandidate> out(std::make_move_iterator(first),
                                              std::make_move_iterator(first + static_cast<std::ptrdiff_t>(take)));
        position_ += take;
        return out;
    }

private:
    ApplicationLocating& locator_;
    std::optional<std::vector<ApplicationCandidate>> list_;
    std::size_t position_ = 0;
};

}  // namespace detail

inline std::unique_ptr<ApplicationScan> ApplicationLocating::beginScan() {
    return std::make_unique<detail::WholeListScan>(*this);
}

}  // namespace tavrin::platform
