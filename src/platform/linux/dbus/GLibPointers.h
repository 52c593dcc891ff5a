#pragma once
// Owning pointers for the GLib values our D-Bus code holds: each releases
// its value the way GLib asks, and holding none is fine.

#include <gio/gio.h>

#include <memory>

namespace tavrin::platform {

struct VariantRelease {
    void operator()(GVariant* variant) const {
        if (variant) g_variant_unref(variant);
    }
};
using VariantPtr = std::unique_ptr<GVariant, VariantRelease>;

struct ObjectRelease {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, ObjectRelease>;

struct ErrorRelease {
    void operator()(GError* error) const {
        if (error) g_error_free(error);
    }
};
using ErrorPtr = std::unique_ptr<GError, ErrorRelease>;

}  // namespace tavrin::platform
