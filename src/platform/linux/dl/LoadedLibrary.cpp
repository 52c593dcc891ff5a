#include "platform/linux/dl/LoadedLibrary.h"

#include <dlfcn.h>

namespace tavrin::platform {

std::expected<LoadedLibrary, std::string> LoadedLibrary::open(const char* soname) {
    // Local: the library's symbols serve only the engine that opened it.
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        return std::unexpected(std::string(soname) + " could not be loaded: " + (reason ? reason : "unknown reason"));
    }
    return LoadedLibrary(handle);
}

void* LoadedLibrary::symbol(const char* name) const { return ::dlsym(handle_, name); }

}  // namespace tavrin::platform
