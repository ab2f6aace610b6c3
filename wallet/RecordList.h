#pragma once
// A history list that builds only the rows in view. Its row views are made on demand from one
// layout, kept for the life of the scene, and filled again with whichever records the scroll
// position brings into view; the content is sized for every record, so ten thousand records
// cost a dozen row views and no more drawing than ten.

#include <cstddef>
#include <functional>
#include <vector>

#include "engine/Elements.h"

namespace tolvani::wallet {

class RecordList {
public:
    // Makes one row view under the content and returns its visual (`Parent`).
    using MakeRow = std::function<engine::Element*(engine::Element& content)>;
    // Fills row view `slot` with record `record`.
    using FillRow = std::function<void(std::size_t slot, std::size_t record)>;

    RecordList(engine::ScrollList& list, float rowHeight, float spacing, MakeRow make, FillRow fill);

    // A new list of `count` records, shown from the top.
    void SetCount(std::size_t count);
    std::size_t Count() const { return count_; }
    // Re-fills the rows when the scroll position moved; cheap when it did not.
    void Refresh();
    // Row views made so far, shown or not.
    const std::vector<engine::Element*>& Rows() const { return rows_; }
    // The record row view `slot` shows; meaningful only while that row is shown.
    std::size_t RecordOf(std::size_t slot) const { return slot < shown_.size() ? shown_[slot] : 0; }

private:
    std::size_t SlotsInView() const;
    void Place();

    engine::Weak<engine::ScrollList> list_;
    float pitch_;
    MakeRow make_;
    FillRow fill_;
    std::size_t count_ = 0;
    std::vector<engine::Element*> rows_;
    std::vector<std::size_t> shown_;
    std::size_t first_ = static_cast<std::size_t>(-1);
};

}  // namespace tolvani::wallet
