#pragma once
// The standard folders a short query may name.

namespace tavrin {

enum class StandardDirectory {
    desktop,
    downloads,
    documents,
    applications,
};

}  // namespace tavrin
