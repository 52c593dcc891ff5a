#pragma once
// Generated names for the matcher benchmarks: file and application names of
// realistic shapes, about a third of them Chinese, deterministic for a seed.

#include <cstddef>
#include <string>
#include <vector>

namespace tavrin::bench {

std::vector<std::string> makeNameCorpus(std::size_t count, unsigned seed = 7);

}  // namespace tavrin::bench
