/*
 * Falls through three candidate folders and returns the first that applies; only the build-time
 * one is tested for existence.
 */
#include "core/i18n/ResourceDirectory.h"

#include <system_error>

namespace tavrin {
namespace {

std::filesystem::path installedResourceDirectory() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "/usr/share/lomantis";
    // For /opt/x/bin/app this gives /opt/x/share/lomantis; the ".." is resolved in the text alone,
    // without touching the disk.
    return (executable.parent_path() / ".." / "share" / "lomantis").lexically_normal();
}

}  // namespace

std::filesystem::path resourceDirectory(const EnvironmentReader& environment) {
    if (auto configured = environment("LOMANTIS_RESOURCE_DIR"); configured && !configured->empty()) {
        return *configured;
    }
#ifdef TAVRIN_RESOURCE_DIR
    std::error_code error;
    // The overload taking an error code makes a failed check count as "not there" instead of
    // throwing.
    if (std::filesystem::is_directory(TAVRIN_RESOURCE_DIR, error)) return TAVRIN_RESOURCE_DIR;
#endif
    return installedResourceDirectory();
}

}  // namespace tavrin
