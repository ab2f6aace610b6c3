#pragma once
// Keeps a list of elements stacked top to bottom, `spacing` apart, the stack centred on `centreY`
// of their parent; hidden items take no room, so hiding a row closes its gap instead of leaving
// one. Only the items' y changes. The stack is laid out when its element is shown and on every
// frame after, so rows shown or hidden by a routine settle on the next frame.

#include <vector>

#include "engine/Behaviour.h"
#include "engine/Element.h"

namespace tolvani {

class VerticalLayout : public engine::Behaviour {
public:
    VerticalLayout(std::vector<engine::Weak<engine::Element>> items, float centreY, float spacing)
        : items_(std::move(items)), centreY_(centreY), spacing_(spacing) {}

    void OnEnable() override { Arrange(); }
    void Update(double) override { Arrange(); }
    void Arrange();

private:
    std::vector<engine::Weak<engine::Element>> items_;
    float centreY_;
    float spacing_;
};

}  // namespace tolvani
