#pragma once
// An optional value kept on the heap: a value type with std::optional's
// interface whose footprint is one pointer whether it holds a value or
// not. For a large member that most of its owners leave empty, so that a
// list of owners stays compact to move, sort and walk; copying copies the
// value, comparing compares the values.

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tavrin {

template <class T>
class BoxedOptional {
public:
    BoxedOptional() = default;
    BoxedOptional(std::nullopt_t) {}
    template <class U = T>
        requires(std::constructible_from<T, U &&> && !std::same_as<std::remove_cvref_t<U>, BoxedOptional> &&
                 !std::same_as<std::remove_cvref_t<U>, std::nullopt_t>)
    BoxedOptional(U&& value) : value_(std::make_unique<T>(std::forward<U>(value))) {}
    BoxedOptional(const std::optional<T>& value) {
        if (value) value_ = std::make_unique<T>(*value);
    }

    BoxedOptional(const BoxedOptional& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    BoxedOptional(BoxedOptional&&) noexcept = default;
    BoxedOptional& operator=(const BoxedOptional& other) {
        if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        return *this;
    }
    BoxedOptional& operator=(BoxedOptional&&) noexcept = default;
    BoxedOptional& operator=(std::nullopt_t) {
        value_.reset();
        return *this;
    }
    template <class U = T>
        requires(std::constructible_from<T, U &&> && !std::same_as<std::remove_cvref_t<U>, BoxedOptional> &&
                 !std::same_as<std::remove_cvref_t<U>, std::nullopt_t>)
    BoxedOptional& operator=(U&& value) {
        value_ = std::make_unique<T>(std::forward<U>(value));
        return *this;
    }

    template <class... Args>
    T& emplace(Args&&... args) {
        value_ = std::make_unique<T>(std::forward<Args>(args)...);
        return *value_;
    }
    void reset() { value_.reset(); }

    bool has_value() const { return value_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return value_.get(); }
    const T* operator->() const { return value_.get(); }

    friend bool operator==(const BoxedOptional& a, const BoxedOptional& b) {
        if (a.has_value() != b.has_value()) return false;
        return !a.has_value() || *a == *b;
    }
    friend bool operator==(const BoxedOptional& a, std::nullopt_t) { return !a.has_value(); }

private:
    std::unique_ptr<T> value_;
};

}  // namespace tavrin
