/*
 * Hashes the process identifier, then the menu path, where the number and order of the titles both
 * count.
 */
#include "core/results/MenuCommandReference.h"

#include "core/results/HashCombine.h"

std::size_t std::hash<tavrin::MenuCommandReference>::operator()(
    const tavrin::MenuCommandReference& reference) const noexcept {
    std::size_t seed = 0;
    tavrin::hashAppend(seed, reference.processIdentifier);
    tavrin::hashAppend(seed, reference.menuPath);
    return seed;
}
