/*
 * Hashes an indexed item by folding its fields into one seed, so items that compare equal hash
 * alike.
 */
#include "core/results/IndexedItem.h"

#include "core/results/HashCombine.h"

std::size_t std::hash<tavrin::IndexedItem>::operator()(const tavrin::IndexedItem& item) const noexcept {
    using tavrin::hashAppend;
    std::size_t seed = 0;
    hashAppend(seed, item.id);
    hashAppend(seed, item.title);
    hashAppend(seed, item.url);
    hashAppend(seed, tavrin::toString(item.kind));
    hashAppend(seed, item.fileSize);
    hashAppend(seed, item.contentModificationDate);
    // A std::set iterates in sorted order, so the order of insertion has no effect.
    hashAppend(seed, item.finderTags);
    hashAppend(seed, item.lastUsedDate);
    hashAppend(seed, item.searchProfile);
    hashAppend(seed, item.persistenceKey);
    return seed;
}
