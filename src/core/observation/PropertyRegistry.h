#pragma once
// The named, observable properties of one model or store, in one place, so a
// single generic adapter can show any of them to the view layer without code
// per property. Each entry has a name, a getter producing a PropertyValue,
// an optional setter (for properties the view may write, such as the query
// field), and change announcements through onChanged(name).
//
// bind() registers an Observable<T> member: the getter converts its value,
// its "did change" announces the name, and a writable binding converts
// incoming values back and writes them through set() (equality-gated, so
// property observers still run). The registry must be destroyed before the
// observables it binds: declare it after them.
//
// Confined to the owner's thread (the main thread). Registering a name twice
// is a programming error (std::logic_error).

#include "core/observation/Observable.h"
#include "core/observation/PropertyValue.h"
#include "core/observation/Signal.h"
#include "core/observation/Subscription.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class PropertyRegistry {
public:
    using Getter = std::function<PropertyValue()>;
    // Returns false to refuse the value (wrong shape, out of range).
    using Setter = std::function<bool(const PropertyValue&)>;

    PropertyRegistry() = default;
    PropertyRegistry(const PropertyRegistry&) = delete;
    PropertyRegistry& operator=(const PropertyRegistry&) = delete;

    void add(std::string name, Getter getter, Setter setter = nullptr);

    // Read-only binding; `convert` maps T to a PropertyValue.
    template <class T, class Convert>
    void bind(std::string name, Observable<T>& observable, Convert convert) {
        add(name, [&observable, convert] { return PropertyValue(convert(observable.get())); });
        watch(std::move(name), observable);
    }
    template <class T>
    void bind(std::string name, Observable<T>& observable) {
        bind(std::move(name), observable, [](const T& value) { return toPropertyValue(value); });
    }
    // Writable binding for the types fromPropertyValue() knows.
    template <class T>
    void bindWritable(std::string name, Observable<T>& observable) {
        add(
            name, [&observable] { return toPropertyValue(observable.get()); },
            [&observable](const PropertyValue& value) {
                auto converted = fromPropertyValue<T>(value);
                if (converted) observable.set(std::move(*converted));
                return converted.has_value();
            });
        watch(std::move(name), observable);
    }

    // For properties not held in an Observable: announce a change by hand.
    void notifyChanged(const std::string& name) const { changed_.emit(name); }
    [[nodiscard]] Subscription onChanged(std::function<void(const std::string&)> listener) {
        return changed_.connect(std::move(listener));
    }

    // Names in the order they were registered.
    const std::vector<std::string>& names() const { return names_; }
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    bool isWritable(std::string_view name) const;
    std::optional<PropertyValue> value(std::string_view name) const;
    // False for an unknown or read-only name and for a refused value.
    bool set(std::string_view name, const PropertyValue& value);

private:
    struct Entry {
        std::string name;
        Getter getter;
        Setter setter;
    };
    const Entry* find(std::string_view name) const;
    template <class T>
    void watch(std::string name, Observable<T>& observable) {
        watches_.push_back(observable.onDidChange([this, name = std::move(name)] { notifyChanged(name); }));
    }

    std::vector<Entry> entries_;
    std::vector<std::string> names_;
    Signal<std::string> changed_;
    std::vector<Subscription> watches_;
};

}  // namespace tavrin
