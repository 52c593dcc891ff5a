#pragma once
// The user's snippets. Observable store; main thread only.

#include "core/base/Uuid.h"
#include "sources/commands/LocalSnippet.h"

#include <optional>
#include <vector>

namespace tavrin {

class SnippetStore {
public:
    virtual ~SnippetStore() = default;

    virtual std::vector<LocalSnippet> snippets() const = 0;
    virtual std::optional<LocalSnippet> snippet(const Uuid& id) const = 0;
};

}  // namespace tavrin
