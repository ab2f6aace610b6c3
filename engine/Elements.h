#pragma once
// The kinds of screen element. A family of small siblings, so they share one file.
//
// Handlers (clicks, value changes, end of edit) run on the frame thread. An exception thrown by a
// handler is caught by whoever dispatches it, logged, and the other handlers still run.

#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/Element.h"

namespace tolvani::engine {

// Runs each handler, catching and logging what escapes, so one faulty handler cannot stop the game.
void InvokeHandlers(const std::vector<std::function<void()>>& handlers, const std::string& what);

enum class FillMethod { None, Horizontal, Vertical, Radial360 };

struct VideoFrame;

class Image : public Element {
public:
    using Element::Element;
    ElementKind Kind() const override { return ElementKind::Image; }

    // A named picture of the asset set, or "file://" and the path of a PNG on disk; empty draws a
    // plain rectangle.
    std::string sprite;
    FillMethod fillMethod = FillMethod::None;
    float fillAmount = 1;        // 0..1, used with a fill method
    bool fillClockwise = true;   // radial fill
    float cornerRadius = 0;      // for plain rectangles, in reference units
    bool preserveAspect = false;
    // Fills the whole rect keeping the picture's shape, the overflow cut evenly from both sides
    // (a background on a screen of another shape: round bubbles stay round).
    bool coverAspect = false;
    // Drawn inside the ellipse (a circle in a square) inscribed in its rect, the picture cropped
    // to cover it with its shape kept: a face in a round frame.
    bool roundMask = false;
    // Below 1 for soft pictures (backgrounds, glows) that look the same rasterised smaller.
    float spriteDetail = 1;
    // A video player's current picture; when set, it is drawn in place of the sprite.
    std::shared_ptr<const VideoFrame> videoFrame;
    // Set once a video player draws into the image: a screen for its pictures, which shows
    // nothing of its own (no plain rectangle) until the first picture arrives.
    bool videoScreen = false;
};

enum class TextAlign { Left, Center, Right };
enum class TextVerticalAlign { Top, Middle, Bottom };

class Text : public Element {
public:
    explicit Text(std::string name, std::string initial = {}, float fontSize = 40)
        : Element(std::move(name)), text(std::move(initial)), fontSize(fontSize) {}
    ElementKind Kind() const override { return ElementKind::Text; }

    void SetText(std::string value) { text = std::move(value); }

    std::string text;
    float fontSize;  // reference units
    bool bold = false;
    TextAlign align = TextAlign::Center;
    TextVerticalAlign verticalAlign = TextVerticalAlign::Middle;
    bool wrap = true;
    bool shrinkToFit = true;  // long texts get smaller instead of overflowing the rect
    std::optional<Color> outline;
};

// Shared by everything the user can press.
class Selectable : public Image {
public:
    using Image::Image;
    bool interactable = true;
    // How the element is drawn while not interactable (multiplies its colour).
    Color disabledTint{0.62f, 0.62f, 0.62f, 0.85f};
};

class Button : public Selectable {
public:
    explicit Button(std::string name) : Selectable(std::move(name)) { raycastTarget = true; }
    ElementKind Kind() const override { return ElementKind::Button; }

    void AddListener(std::function<void()> handler) { onClick.push_back(std::move(handler)); }
    void RemoveAllListeners() { onClick.clear(); }
    // What a tap does: runs the handlers when the button is interactable.
    void Click();

    std::vector<std::function<void()>> onClick;
};

class Toggle : public Selectable {
public:
    explicit Toggle(std::string name) : Selectable(std::move(name)) { raycastTarget = true; }
    ElementKind Kind() const override { return ElementKind::Toggle; }

    bool IsOn() const { return isOn_; }
    // Sets the state; handlers run only when it changes and notify is set.
    void SetIsOn(bool on, bool notify = true);
    void Flip() { SetIsOn(!isOn_); }

    std::vector<std::function<void(bool)>> onValueChanged;
    Weak<Element> graphic;  // shown while on
    std::string spriteOn;   // optional pictures of the two states
    std::string spriteOff;

private:
    bool isOn_ = false;
};

enum class ContentType { Standard, Password, IntegerNumber, DecimalNumber, Email, Phone, Name };

class InputField : public Selectable {
public:
    explicit InputField(std::string name) : Selectable(std::move(name)) { raycastTarget = true; }
    ElementKind Kind() const override { return ElementKind::InputField; }

    const std::string& TextValue() const { return text_; }
    // Sets the text as typed (limits and content type applied) and runs the value handlers.
    void SetText(std::string value);
    // Sets the text without any handler, as code does when it fills a field.
    void SetTextWithoutNotify(std::string value);
    void BeginEdit() { editing_ = true; }
    // Ends the edit and runs the end-of-edit handlers with the text.
    void EndEdit();
    bool Editing() const { return editing_; }
    // Whether a typed character is accepted by the content type.
    bool Accepts(char32_t character) const;
    // What the field shows of its text: the text, masked for passwords. Empty while the field is
    // empty; the placeholder is never part of the text and is drawn apart, greyed.
    std::string DisplayText() const;
    bool ShowsPlaceholder() const { return text_.empty() && !placeholder.empty(); }

    std::string placeholder;
    ContentType contentType = ContentType::Standard;
    int characterLimit = 0;  // 0: no limit, counted in characters (or UTF-16 units, below)
    // A limit that a JavaScript peer checks counts UTF-16 units: a character beyond U+FFFF is two.
    bool limitInUtf16Units = false;
    float fontSize = 40;
    Color textColor = Color::Rgb(0x222222);
    std::vector<std::function<void(const std::string&)>> onValueChanged;
    std::vector<std::function<void(const std::string&)>> onEndEdit;

private:
    std::string text_;
    bool editing_ = false;
};

class Dropdown : public Selectable {
public:
    explicit Dropdown(std::string name) : Selectable(std::move(name)) { raycastTarget = true; }
    ElementKind Kind() const override { return ElementKind::Dropdown; }

    int Value() const { return value_; }
    // Chooses an entry; handlers run when it changes and notify is set. Out of range is ignored.
    bool SetValue(int index, bool notify = true);
    std::string Caption() const;

    std::vector<std::string> options;
    float fontSize = 40;
    Color textColor = Color::Rgb(0x222222);
    std::vector<std::function<void(int)>> onValueChanged;
    bool expanded = false;

private:
    int value_ = 0;
};

// A list whose `Content()` moves under a fixed viewport; items are children of the content.
class ScrollList : public Image {
public:
    enum class Direction { Vertical, Horizontal };

    explicit ScrollList(std::string name, Direction direction = Direction::Vertical);
    ElementKind Kind() const override { return ElementKind::ScrollList; }

    Element* Content() const { return content_; }
    // Stacks the content's active children from the top (or left) and sizes the content.
    void LayoutItems(float spacing = 12, float padding = 12);
    // Scrolls by a distance in reference units, kept within the content.
    void ScrollBy(float distance);
    void ScrollToStart();
    float Offset() const { return offset_; }
    float MaximumOffset() const;

    Direction direction;

private:
    void ApplyOffset();
    Element* content_;
    float offset_ = 0;
};

class ParticleEffect : public Element {
public:
    struct Particle {
        Vec2 position;
        Vec2 velocity;
        float age = 0;
        float lifetime = 1;
        float size = 10;
        float spin = 0;
        float rotation = 0;
        Color color;
    };

    explicit ParticleEffect(std::string name) : Element(std::move(name)) {}
    ElementKind Kind() const override { return ElementKind::ParticleEffect; }

    void Play() { playing_ = true; }
    void Stop() { playing_ = false; }
    bool Playing() const { return playing_; }
    void Burst(int count);
    void Clear() { particles_.clear(); }
    void Simulate(float dt);
    const std::vector<Particle>& Particles() const { return particles_; }

    std::string sprite;
    float emissionRate = 30;  // per second while playing
    float lifetime = 1.2f;
    float speed = 400;
    float spread = 360;  // degrees around `direction`
    float direction = 90;
    float startSize = 24;
    float endSize = 4;
    Vec2 gravity{0, -600};
    std::vector<Color> palette{Color::Rgb(0xffd54f)};
    std::size_t maximumParticles = 300;
    std::uint32_t seed = 1;

private:
    void Emit();
    std::vector<Particle> particles_;
    bool playing_ = false;
    float pending_ = 0;
    std::minstd_rand random_{1};
    bool seeded_ = false;
};

class Line : public Element {
public:
    explicit Line(std::string name) : Element(std::move(name)) {}
    ElementKind Kind() const override { return ElementKind::Line; }

    std::vector<Vec2> points;  // in the element's own frame
    float width = 8;
    bool loop = false;
};

}  // namespace tolvani::engine
