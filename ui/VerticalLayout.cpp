#include "ui/VerticalLayout.h"

namespace tolvani {

void VerticalLayout::Arrange() {
    std::vector<engine::Element*> shown;
    float total = 0;
    for (const auto& item : items_) {
        engine::Element* element = item.Get();
        if (!element || !element->Active() || element->PendingDestroy()) continue;
        if (!shown.empty()) total += spacing_;
        total += element->RectSize().y * element->scale.y;
        shown.push_back(element);
    }
    float top = centreY_ + total * 0.5f;
    for (engine::Element* element : shown) {
        const float height = element->RectSize().y * element->scale.y;
        // The pivot's place inside the item's rect decides where its centre line sits.
        element->localPosition.y = top - height * (1 - element->pivot.y);
        top -= height + spacing_;
    }
}

}  // namespace tolvani
