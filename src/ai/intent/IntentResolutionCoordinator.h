#pragma once
// What a typed request means, cheapest answer first: a standard folder
// named in the text and reachable in the search scopes is resolved on this
// machine (`local`); a text that names a standard folder the local step
// refused is never sent to a model (`unresolved`); otherwise the provider
// is asked, its envelope validated again and routed to a plan (`remote`,
// without a plan for `ambiguous` and `unsupported`). Holds no state; the
// caller builds one per resolution. Cancellation is checked at the start
// and around the provider.

#include "ai/intent/IntentProvider.h"
#include "core/intent/IntentRouting.h"
#include "core/url/Url.h"
#include "sources/files/NaturalLanguageLocalResolution.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavrin {

struct IntentResolutionOutcome {
    struct Local {
        NaturalLanguageLocalResolution resolution;
        bool operator==(const Local&) const = default;
    };
    struct Remote {
        IntentEnvelopeV2 intent;
        std::optional<ActionPlan> plan;
        bool operator==(const Remote&) const = default;
    };
    struct Unresolved {
        bool operator==(const Unresolved&) const = default;
    };
    std::variant<Local, Remote, Unresolved> value;
    bool operator==(const IntentResolutionOutcome&) const = default;
};

struct IntentResolutionCancelled {
    bool operator==(const IntentResolutionCancelled&) const = default;
};

// Cancelled, the text or envelope check, the routing, or the provider's failure.
using IntentResolutionFailure =
    std::variant<IntentResolutionCancelled, IntentValidationError, IntentRoutingFailure, IntentProviderFailure>;

struct IntentResolutionCoordinator {
    using ProviderFactory =
        std::function<Task<std::expected<std::shared_ptr<IntentProvider>, IntentProviderFailure>>()>;

    const StandardDirectoryProvider* directories = nullptr;
    std::vector<Url> includedRoots;
    std::vector<std::string> excludedPaths;
    std::shared_ptr<IntentProvider> provider;
    ProviderFactory providerFactory;

    Task<std::expected<IntentResolutionOutcome, IntentResolutionFailure>> resolve(std::string sourceText,
                                                                                 bool allowsRemote,
                                                                                 IntentSessionHintsV2 sessionHints) const;
};

}  // namespace tavrin
