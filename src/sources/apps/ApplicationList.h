#pragma once
// The catalog's list of applications, as batches of items that a scan
// publishes one after another. A list is immutable; a longer list of the same
// scan shares the batches of the shorter one, so publishing a batch copies
// only batch pointers, never items. Indexes are stable within one scan
// (`scanNumber`): item i of a shorter list is item i of every longer one.
// Any thread may read it.

#include "sources/apps/ApplicationItem.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace tavrin {

class ApplicationList {
public:
    using Batch = std::shared_ptr<const std::vector<ApplicationItem>>;

    ApplicationList() = default;
    ApplicationList(std::uint64_t scanNumber, std::vector<Batch> batches) : scanNumber_(scanNumber), batches_(std::move(batches)) {
        ends_.reserve(batches_.size());
        std::size_t end = 0;
        for (const Batch& batch : batches_) ends_.push_back(end += batch->size());
    }

    std::uint64_t scanNumber() const { return scanNumber_; }
    const std::vector<Batch>& batches() const { return batches_; }
    std::size_t size() const { return ends_.empty() ? 0 : ends_.back(); }
    bool empty() const { return size() == 0; }

    const ApplicationItem& operator[](std::size_t index) const {
        const auto batch = static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), index) - ends_.begin());
        return (*batches_[batch])[index - (batch == 0 ? 0 : ends_[batch - 1])];
    }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ApplicationItem;
        using difference_type = std::ptrdiff_t;
        using pointer = const ApplicationItem*;
        using reference = const ApplicationItem&;

        const_iterator() = default;
        reference operator*() const { return (*(*batches_)[batch_])[offset_]; }
        pointer operator->() const { return &**this; }
        const_iterator& operator++() {
            if (++offset_ == (*batches_)[batch_]->size()) {
                offset_ = 0;
                ++batch_;
                skipEmpty();
            }
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const const_iterator& other) const { return batch_ == other.batch_ && offset_ == other.offset_; }

    private:
        friend class ApplicationList;
        const_iterator(const std::vector<Batch>* batches, std::size_t batch) : batches_(batches), batch_(batch) { skipEmpty(); }
        void skipEmpty() {
            while (batch_ < batches_->size() && (*batches_)[batch_]->empty()) ++batch_;
        }

        const std::vector<Batch>* batches_ = nullptr;
        std::size_t batch_ = 0;
        std::size_t offset_ = 0;
    };

    const_iterator begin() const { return const_iterator(&batches_, 0); }
    const_iterator end() const { return const_iterator(&batches_, batches_.size()); }

private:
    std::uint64_t scanNumber_ = 0;
    std::vector<Batch> batches_;
    std::vector<std::size_t> ends_;  // cumulative item counts
};

}  // namespace tavrin
