// A stand-in for the desktop's name index in the model's and the palette's
// benchmarks: names under one folder matched with our matcher, the best ones
// kept as the real index keeps them.
#pragma once

#include "core/text/Matcher.h"
#include "core/text/PreparedSearchQuery.h"
#include "core/results/IndexedItem.h"
#include "core/results/SearchResultItem.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tavrin::bench {

struct StandInNameIndex {
    std::vector<IndexedItem> items;

    StandInNameIndex(std::size_t count, const std::function<std::string(std::size_t)>& nameOf) {
        items.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::string name = nameOf(i);
            items.push_back(IndexedItem{.id = "custom:/home/u/docs/" + name,
                                        .title = name,
                                        .url = Url::fromFilePath("/home/u/docs/" + name),
                                        .kind = SearchResultKind::file,
                                        .searchProfile = SearchTextProfile::forName(name)});
        }
    }

    // The best `limit` names for `query`, best first: verdicts without an
    // allocated reason, at most `limit` of them, and once that many are kept
    // the matcher is asked only for a verdict that beats the worst (a tie
    // keeps the name found first). Rows are made for the kept names only, as
    // the real index does: a query that most names match (a single letter)
    // would otherwise time the copying of every row rather than the model.
    std::vector<SearchResultItem> search(const std::string& query, std::size_t limit) const {
        const auto prepared = PreparedSearchQuery::make(query);
        struct Kept {
            MatchVerdict verdict;
            std::size_t index;
        };
        // Worst first: the front is the one to give way.
        const auto worse = [](const Kept& a, const Kept& b) {
            return a.verdict.value != b.verdict.value ? a.verdict.value > b.verdict.value : a.index < b.index;
        };
        std::vector<Kept> kept;
        kept.reserve(limit + 1);
        for (std::size_t i = 0; i < items.size() && limit > 0; ++i) {
            const int atLeast = kept.size() < limit ? 0 : kept.front().verdict.value + 1;
            const auto verdict = matchVerdict(prepared, items[i].searchProfile.view(), atLeast);
            if (!verdict || verdict->value < atLeast) continue;
            kept.push_back({*verdict, i});
            std::push_heap(kept.begin(), kept.end(), worse);
            if (kept.size() > limit) {
                std::pop_heap(kept.begin(), kept.end(), worse);
                kept.pop_back();
            }
        }
        std::sort_heap(kept.begin(), kept.end(), worse);
        std::vector<SearchResultItem> rows;
        for (const Kept& k : kept) {
            const auto& item = items[k.index];
            const MatchScore score = k.verdict.score();
            rows.push_back(SearchResultItem{.id = item.id,
                                            .title = item.title,
                                            .kind = item.kind,
                                            .reason = score.reason,
                                            .url = item.url,
                                            .score = score.value,
                                            .confidence = score.confidence});
        }
        return rows;
    }
};

}  // namespace tavrin::bench
