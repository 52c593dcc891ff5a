#pragma once
// How local results are ordered: by the matcher's relevance, or newest first
// by modification or last use. Chosen by the file-query parser, kept by the
// search model for the current query.

namespace tavrin {

enum class LocalResultSort {
    relevance,
    modificationDate,
    lastUsedDate,
};

}  // namespace tavrin
