/*
 * Gives buttons, toggles, text fields, dropdowns, scroll lists and particle effects their
 * behaviour. The controls that hold a value store the new one before calling their handlers, which
 * run over a copy of the list with exceptions logged, so one failing handler does not stop the
 * next. ScrollList keeps its items under one content element and scrolls by moving it.
 * ParticleEffect emits, moves and removes its particles in Simulate.
 */
#include "engine/Elements.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/Utf8.h"

namespace tolvani::engine {

void InvokeHandlers(const std::vector<std::function<void()>>& handlers, const std::string& what) {
    // A handler may change the list (a button that rewires itself), so run over a copy.
    const auto copy = handlers;
    for (const auto& handler : copy) {
        if (!handler) continue;
        try {
            handler();
        } catch (const std::exception& e) {
            Log::Error("handler of '" + what + "' failed: " + e.what());
        } catch (...) {
            Log::Error("handler of '" + what + "' failed");
        }
    }
}

namespace {
// For text fields the argument is a reference to text_ itself, so if one handler changes the text,
// the handlers after it receive the changed text.
template <typename Arg>
void InvokeWith(const std::vector<std::function<void(Arg)>>& handlers, Arg value, const std::string& what) {
    const auto copy = handlers;
    for (const auto& handler : copy) {
        if (!handler) continue;
        try {
            handler(value);
        } catch (const std::exception& e) {
            Log::Error("handler of '" + what + "' failed: " + e.what());
        } catch (...) {
            Log::Error("handler of '" + what + "' failed");
        }
    }
}
}  // namespace

void Button::Click() {
    if (!interactable) return;
    InvokeHandlers(onClick, Name());
}

void Toggle::SetIsOn(bool on, bool notify) {
    // Setting the current state again does nothing, which also ends a loop of handlers that set
    // each other's toggles.
    if (on == isOn_) return;
    isOn_ = on;
    if (Element* shown = graphic.Get()) shown->SetActive(on);
    // An empty sprite name leaves the present picture in place.
    if (on && !spriteOn.empty()) sprite = spriteOn;
    if (!on && !spriteOff.empty()) sprite = spriteOff;
    if (notify) InvokeWith<bool>(onValueChanged, on, Name());
}

// Judges one character without its neighbours; the single decimal point is enforced in SetText.
// Number types take no minus sign, so "-5" becomes "5".
bool InputField::Accepts(char32_t c) const {
    switch (contentType) {
        case ContentType::IntegerNumber:
        case ContentType::Phone: return (c >= '0' && c <= '9') || (contentType == ContentType::Phone && c == '+');
        case ContentType::DecimalNumber: return (c >= '0' && c <= '9') || c == '.';
        case ContentType::Email: return c > ' ' && c != 0x7f;
        case ContentType::Name:
        case ContentType::Standard:
        case ContentType::Password: return c >= ' ' && c != 0x7f;
    }
    return true;
}

// Stores the value as given: neither the content type nor the character limit is applied.
void InputField::SetTextWithoutNotify(std::string value) { text_ = std::move(value); }

void InputField::SetText(std::string value) {
    std::u32string characters = Utf8ToCodePoints(value);
    std::u32string kept;
    int counted = 0;
    for (char32_t c : characters) {
        if (!Accepts(c)) continue;
        // A second point is skipped and the digits after it are kept: "1.2.3" becomes "1.23".
        if (c == '.' && contentType == ContentType::DecimalNumber && kept.find(U'.') != std::u32string::npos) continue;
        // Characters above U+FFFF take two UTF-16 units. With a limit of 3 units, two letters
        // followed by an emoji keep only the letters, as 2 + 2 exceeds 3.
        const int size = limitInUtf16Units && c > 0xFFFF ? 2 : 1;
        if (characterLimit > 0 && counted + size > characterLimit) break;
        counted += size;
        kept.push_back(c);
    }
    std::string accepted = CodePointsToUtf8(kept);
    // Compares the filtered text, so typing a refused character notifies nobody.
    if (accepted == text_) return;
    text_ = std::move(accepted);
    InvokeWith<const std::string&>(onValueChanged, text_, Name());
}

void InputField::EndEdit() {
    editing_ = false;
    InvokeWith<const std::string&>(onEndEdit, text_, Name());
}

std::string InputField::DisplayText() const {
    // One star per code point, not per byte, so an accented letter stored in two bytes shows one
    // star.
    if (contentType == ContentType::Password) return std::string(Utf8ToCodePoints(text_).size(), '*');
    return text_;
}

// False means only that the index is out of range; choosing the current option again returns true
// without a notice.
bool Dropdown::SetValue(int index, bool notify) {
    if (index < 0 || index >= static_cast<int>(options.size())) return false;
    if (index == value_) return true;
    value_ = index;
    if (notify) InvokeWith<int>(onValueChanged, index, Name());
    return true;
}

std::string Dropdown::Caption() const {
    if (value_ >= 0 && value_ < static_cast<int>(options.size())) return options[value_];
    return {};
}

ScrollList::ScrollList(std::string name, Direction d) : Image(std::move(name)), direction(d) {
    // The list itself catches the pointer, so gaps between items respond too.
    raycastTarget = true;
    clipChildren = true;
    content_ = Add<Element>("Content");
    if (direction == Direction::Vertical) {
        // Anchored along the top edge with a top pivot, the content takes the list's full width
        // and grows downwards. The horizontal case does the same from the left edge.
        content_->anchorMin = {0, 1};
        content_->anchorMax = {1, 1};
        content_->pivot = {0.5f, 1};
        content_->size = {0, 0};
    } else {
        content_->anchorMin = {0, 0};
        content_->anchorMax = {0, 1};
        content_->pivot = {0, 0.5f};
        content_->size = {0, 0};
    }
}

// Hidden and marked items leave no gap. With padding 10, spacing 5 and heights 100 and 50, items
// start at 10 and 115 and the content is 175 long.
void ScrollList::LayoutItems(float spacing, float padding) {
    float along = padding;
    for (const auto& item : content_->Children()) {
        if (!item->Active() || item->PendingDestroy()) continue;
        const Vec2 itemSize = item->RectSize();
        if (direction == Direction::Vertical) {
            item->anchorMin = item->anchorMax = {0.5f, 1};
            item->pivot = {0.5f, 1};
            item->localPosition = {0, -along};
            along += itemSize.y + spacing;
        } else {
            item->anchorMin = item->anchorMax = {0, 0.5f};
            item->pivot = {0, 0.5f};
            item->localPosition = {along, 0};
            along += itemSize.x + spacing;
        }
    }
    // Takes back the spacing added after the last item. In an empty list this can go below zero,
    // hence the clamp.
    along += padding - spacing;
    if (direction == Direction::Vertical)
        content_->size.y = std::max(0.0f, along);
    else
        content_->size.x = std::max(0.0f, along);
    // The content may have become shorter, leaving the old offset past its end.
    offset_ = std::clamp(offset_, 0.0f, MaximumOffset());
    ApplyOffset();
}

float ScrollList::MaximumOffset() const {
    const Vec2 view = RectSize();
    const Vec2 content = content_->RectSize();
    return direction == Direction::Vertical ? std::max(0.0f, content.y - view.y) : std::max(0.0f, content.x - view.x);
}

void ScrollList::ScrollBy(float distance) {
    offset_ = std::clamp(offset_ + distance, 0.0f, MaximumOffset());
    ApplyOffset();
}

void ScrollList::ScrollToStart() {
    offset_ = 0;
    ApplyOffset();
}

void ScrollList::ApplyOffset() {
    // With y up, raising the content brings lower items into view; a horizontal list moves its
    // content left instead.
    if (direction == Direction::Vertical)
        content_->localPosition = {0, offset_};
    else
        content_->localPosition = {-offset_, 0};
}

void ParticleEffect::Emit() {
    if (particles_.size() >= maximumParticles) return;
    // Seeded at the first emission, so a seed set before then counts. The same seed repeats the
    // same effect only while the draws below keep their order.
    if (!seeded_) {
        random_.seed(seed);
        seeded_ = true;
    }
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Particle p;
    // The spread is centred on the direction: 90 with a spread of 60 gives angles from 60 to 120
    // degrees.
    const float angle = (direction + (unit(random_) - 0.5f) * spread) * 3.14159265f / 180.0f;
    const float s = speed * (0.5f + unit(random_) * 0.5f);
    p.velocity = {std::cos(angle) * s, std::sin(angle) * s};
    p.lifetime = lifetime * (0.6f + unit(random_) * 0.4f);
    p.size = startSize;
    p.spin = (unit(random_) - 0.5f) * 720.0f;
    // The remainder keeps the index in range should rounding bring the product up to the palette's
    // size.
    p.color = palette.empty() ? Color{} : palette[static_cast<std::size_t>(unit(random_) * palette.size()) % palette.size()];
    particles_.push_back(p);
}

void ParticleEffect::Burst(int count) {
    for (int i = 0; i < count; ++i) Emit();
}

void ParticleEffect::Simulate(float dt) {
    if (playing_) {
        // Carries fractions between steps: at 20 per second and steps of 0.016 s, each adds 0.32,
        // so the fourth reaches 1.28, emits one and keeps 0.28.
        pending_ += emissionRate * dt;
        while (pending_ >= 1) {
            Emit();
            pending_ -= 1;
        }
    }
    // Runs even when not playing, so particles already out finish their lives.
    for (auto& p : particles_) {
        p.age += dt;
        p.velocity = p.velocity + gravity * dt;
        p.position = p.position + p.velocity * dt;
        p.rotation += p.spin * dt;
        const float t = std::min(1.0f, p.age / p.lifetime);
        p.size = startSize + (endSize - startSize) * t;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
}

}  // namespace tolvani::engine
