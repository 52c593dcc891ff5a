/*
 * Opens shared libraries at run time through dlopen and wraps the raw handle that bind() later
 * looks functions up in.
 */
#include "platform/linux/dl/LoadedLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

namespace tavrin::platform {

// RTLD_NOW makes a library with unresolved functions fail here, with a reason to show, not at some
// later call.
std::expected<LoadedLibrary, std::string> LoadedLibrary::open(const char* soname) {
    // Local: the library's symbols serve only the engine that opened it.
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        return std::unexpected(std::string(soname) + " could not be loaded: " + (reason ? reason : "unknown reason"));
    }
    return LoadedLibrary(handle);
}

std::expected<LoadedLibrary, std::string> LoadedLibrary::openModule(const char* fileName) {
    std::string reasons;
    std::error_code error;
    // If the link cannot be read, `places[0]` stays empty and the loop skips it, leaving the build
    // folder.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    std::filesystem::path places[2];
    if (!error) places[0] = program.parent_path() / TAVRIN_MODULE_RELATIVE_DIR / fileName;
    places[1] = std::filesystem::path(TAVRIN_MODULE_BUILD_DIR) / fileName;
    for (const auto& place : places) {
        if (place.empty() || ::access(place.c_str(), F_OK) != 0) continue;
        auto opened = open(place.c_str());
        if (opened) return opened;
        // A copy that exists but does not load does not end the search; the last such reason is
        // returned.
        reasons = opened.error();
    }
    if (reasons.empty()) reasons = std::string(fileName) + " is not installed";
    return std::unexpected(reasons);
}

void* LoadedLibrary::symbol(const char* name) const { return ::dlsym(handle_, name); }

}  // namespace tavrin::platform
