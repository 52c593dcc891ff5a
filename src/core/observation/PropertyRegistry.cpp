/*
 * Keeps the entries in a list searched from the front by exact name; reads and writes go through
 * the stored functions, so the registry holds no property values itself.
 */
#include "core/observation/PropertyRegistry.h"

#include <stdexcept>

namespace tavrin {

void PropertyRegistry::add(std::string name, Getter getter, Setter setter) {
    // Checked before either list grows, so a refused name leaves both unchanged and in step.
    if (contains(name)) throw std::logic_error("property registered twice: " + name);
    names_.push_back(name);
    entries_.push_back(Entry{std::move(name), std::move(getter), std::move(setter)});
}

bool PropertyRegistry::isWritable(std::string_view name) const {
    const Entry* entry = find(name);
    return entry && entry->setter;
}

std::optional<PropertyValue> PropertyRegistry::value(std::string_view name) const {
    const Entry* entry = find(name);
    if (!entry) return std::nullopt;
    return entry->getter();
}

bool PropertyRegistry::set(std::string_view name, const PropertyValue& value) {
    const Entry* entry = find(name);
    if (!entry || !entry->setter) return false;
    // Nothing is announced here; a bound entry announces through the did-change listener on its
    // observable.
    return entry->setter(value);
}

const PropertyRegistry::Entry* PropertyRegistry::find(std::string_view name) const {
    for (const Entry& entry : entries_) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

}  // namespace tavrin
