#pragma once
// The settings page's record of the one purpose request in flight and of the
// drafts waiting for the user's confirmation. A reply is applied only when it
// carries the token and application id of the current request, so a late
// reply to an earlier request, or one for another application, is dropped
// whatever order the replies arrive in.
//
// A value held in the settings view's state; main thread.

#include "core/base/Uuid.h"
#include "sources/apps/ApplicationPurposeDraft.h"

#include <map>
#include <optional>
#include <string>

namespace tavrin {

struct ApplicationPurposeDraftSession {
    std::map<std::string, ApplicationPurposeDraft> drafts;  // by "app:" id
    std::optional<Uuid> requestToken;
    std::optional<std::string> requestingApplicationID;

    bool operator==(const ApplicationPurposeDraftSession&) const = default;

    bool isRequesting() const { return requestToken.has_value(); }

    // Starts a request for `applicationID`: a new token, its old draft removed.
    // Returns the token the reply must carry.
    Uuid beginRequest(const std::string& applicationID);
    // Stores `draft` and ends the request when token and id are current.
    bool acceptDraft(ApplicationPurposeDraft draft, const std::string& applicationID, const Uuid& token);
    // Ends the request (drafts stay) when token and id are current; the caller
    // shows the error only when this answers true.
    bool failRequest(const Uuid& token, const std::string& applicationID);

private:
    bool isCurrent(const Uuid& token, const std::string& applicationID) const;
};

}  // namespace tavrin
