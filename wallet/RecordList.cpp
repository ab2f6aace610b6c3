/*
 * Shows a long list through a small pool of row views. SetCount sizes the content and returns to
 * the start, Refresh turns the scroll offset into the first record in view, and Place moves and
 * fills the rows from there. Place runs only when first_ changes.
 */
#include "wallet/RecordList.h"

#include <algorithm>
#include <cmath>

namespace tolvani::wallet {

namespace {
constexpr float kPadding = 12;
}

RecordList::RecordList(engine::ScrollList& list, float rowHeight, float spacing, MakeRow make, FillRow fill)
    : list_(&list), pitch_(rowHeight + spacing), make_(std::move(make)), fill_(std::move(fill)) {}

std::size_t RecordList::SlotsInView() const {
    const float view = list_ ? list_->RectSize().y : 0;
    // One more than fits, for the row that is half in at each edge while scrolling.
    return static_cast<std::size_t>(std::ceil(view / pitch_)) + 1;
}

void RecordList::SetCount(std::size_t count) {
    count_ = count;
    if (!list_) return;
    engine::Element* content = list_->Content();
    content->size = {content->size.x, 2 * kPadding + static_cast<float>(count) * pitch_};
    list_->ScrollToStart();
    // No real index equals this value, so Refresh places the rows again even when the list was
    // already at the start.
    first_ = static_cast<std::size_t>(-1);
    Refresh();
}

void RecordList::Refresh() {
    if (!list_) return;
    // With a pitch of 120, an offset of 372 gives (372 - 12) / 120 = 3, so record 3 goes to slot
    // 0.
    const std::size_t first = static_cast<std::size_t>(std::max(0.0f, (list_->Offset() - kPadding) / pitch_));
    if (first == first_) return;
    first_ = first;
    Place();
}

void RecordList::Place() {
    engine::Element* content = list_->Content();
    const std::size_t wanted = std::min(count_, SlotsInView());
    while (rows_.size() < wanted) {
        engine::Element* row = make_(*content);
        row->anchorMin = row->anchorMax = {0.5f, 1};
        row->pivot = {0.5f, 1};
        rows_.push_back(row);
    }
    shown_.assign(rows_.size(), 0);
    for (std::size_t slot = 0; slot < rows_.size(); ++slot) {
        const std::size_t record = first_ + slot;
        engine::Element* row = rows_[slot];
        if (record >= count_) {
            row->SetActive(false);
            continue;
        }
        shown_[slot] = record;
        row->localPosition = {0, -(kPadding + static_cast<float>(record) * pitch_)};
        fill_(slot, record);
        row->SetActive(true);
    }
}

}  // namespace tolvani::wallet
