#pragma once
// The file payload of a version-2 envelope as the structured local file
// search: kind, extensions and type line from the first object kind (none
// counts as `file`; documents, images and videos bring their default
// extensions when the payload names none), a built-in standard folder as
// the only scope (none for `applications` or a folder the scopes lack:
// then there is no intent), the modification-date range in the context's
// zone, exclusive size bounds, the first name term as the search text and
// the rest as required terms, and the "AI 已理解：" line. A recent-files
// request while recently used items are switched off gives only the
// blocking message. Extensions are lower-cased ("PDF" finds pdf files).
// Pure; any thread.

#include "core/intent/IntentEnvelopeV2.h"
#include "sources/files/LocalNameSearchIntent.h"

#include <optional>
#include <set>
#include <string>

namespace tavrin {

std::optional<LocalNameSearchIntent> localNameSearchIntent(const IntentFilePayloadV2& payload,
                                                           const LocalSearchIntentContext& context, bool recentlyUsed);

// "Word 文档" for exactly {doc, docx}; else the upper-cased extensions,
// sorted, joined with " / " and followed by " 文件"; none for no extension.
std::optional<std::string> intentFileTypeDescription(const std::set<std::string>& extensions);

}  // namespace tavrin
