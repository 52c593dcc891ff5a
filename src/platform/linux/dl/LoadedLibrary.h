#pragma once
// A shared library that the program loads when a feature first needs it,
// not at start.
//
// Every library linked into the executable is mapped, relocated and
// initialised before `main`, and each one more lengthens every later symbol
// lookup. Libraries that only rarely used features need (libcurl alone brings
// about thirty: TLS, Kerberos, LDAP, SSH...) are opened here instead, with
// the calling engine resolving the few functions it calls.
//
// A library stays loaded until the process ends. Thread-safe.

#include <expected>
#include <string>

namespace tavrin::platform {

class LoadedLibrary {
public:
    // Opens the library by its run-time name (its SONAME, e.g.
    // "libcurl.so.4"), resolving all its symbols now; the error says why it
    // could not be loaded.
    static std::expected<LoadedLibrary, std::string> open(const char* soname);

    // Opens one of this program's own modules (e.g. "lomantis-documents.so"):
    // from the program's installed module folder (found from the running
    // program's own place), else from the build tree it was built in.
    static std::expected<LoadedLibrary, std::string> openModule(const char* fileName);

    // Sets `slot` to the function `name`; false, with `error` naming the
    // function, when the library has none.
    template <class Function>
    bool bind(Function*& slot, const char* name, std::string& error) const {
        void* address = symbol(name);
        if (!address) {
            error = std::string("missing function ") + name;
            return false;
        }
        slot = reinterpret_cast<Function*>(address);
        return true;
    }

private:
    explicit LoadedLibrary(void* handle) : handle_(handle) {}
    void* symbol(const char* name) const;

    void* handle_;
};

}  // namespace tavrin::platform
