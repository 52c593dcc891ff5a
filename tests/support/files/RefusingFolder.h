#pragma once
// A folder that refuses every write while `refuse()` holds, then takes them
// again after `allow()`, as a disk mounted read-only and then writable
// would. Permissions cannot show this where the tests run as root, so the
// folder is moved away and a plain file stands at its name meanwhile: no
// file can be created in it or under it, and nothing in it is changed.
// Allowing (or the object going away) puts the folder back.

#include <filesystem>

namespace tavrin::testing {

class RefusingFolder {
public:
    // `folder` may not exist yet: it then refuses as a missing folder that
    // cannot be made.
    explicit RefusingFolder(std::filesystem::path folder);
    ~RefusingFolder();
    RefusingFolder(const RefusingFolder&) = delete;
    RefusingFolder& operator=(const RefusingFolder&) = delete;

    void refuse();
    void allow();
    const std::filesystem::path& path() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path away_;
    bool refusing_ = false;
    bool existed_ = false;
};

}  // namespace tavrin::testing
