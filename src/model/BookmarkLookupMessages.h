#pragma once
// The one sentence that tells the user why a natural-language bookmark
// lookup failed. Pure; any thread.

#include "ai/cloud/BookmarkLookupFailure.h"

#include <string>

namespace tavrin {

std::string bookmarkLookupFailureMessage(const BookmarkLookupFailure& failure);

}  // namespace tavrin
