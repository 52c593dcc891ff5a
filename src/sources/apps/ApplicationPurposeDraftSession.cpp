/*
 * Keeps at most one purpose request current by storing its token and application id together.
 * beginRequest replaces both, and acceptDraft or failRequest clears both once isCurrent has
 * matched them.
 */
#include "sources/apps/ApplicationPurposeDraftSession.h"

namespace tavrin {

Uuid ApplicationPurposeDraftSession::beginRequest(const std::string& applicationID) {
    const Uuid token = Uuid::random();
    requestToken = token;
    requestingApplicationID = applicationID;
    drafts.erase(applicationID);
    return token;
}

bool ApplicationPurposeDraftSession::isCurrent(const Uuid& token, const std::string& applicationID) const {
    // An empty optional equals no value, so after a request has ended a second reply with the same
    // token is refused too.
    return requestToken == token && requestingApplicationID == applicationID;
}

bool ApplicationPurposeDraftSession::acceptDraft(ApplicationPurposeDraft draft, const std::string& applicationID,
                                                 const Uuid& token) {
    if (!isCurrent(token, applicationID)) return false;
    requestToken.reset();
    requestingApplicationID.reset();
    drafts[applicationID] = std::move(draft);
    return true;
}

bool ApplicationPurposeDraftSession::failRequest(const Uuid& token, const std::string& applicationID) {
    if (!isCurrent(token, applicationID)) return false;
    requestToken.reset();
    requestingApplicationID.reset();
    return true;
}

}  // namespace tavrin
