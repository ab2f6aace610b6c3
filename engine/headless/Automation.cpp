/*
 * Drives the app from text commands, one per line, and answers each with one line of JSON whose
 * "ok" field says whether it was carried out. Run reads the lines, passes them to Execute and
 * writes the replies; Execute splits off the command word, finds its target by path and acts
 * through the app host, event system or input queue. Commands that simulate the user or the device
 * then run a frame, so the app has reacted before the reply is written. Describe turns elements
 * into JSON for the tree command. The quit flag set by Execute ends the loop in Run.
 */
#include "engine/headless/Automation.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "engine/Elements.h"
#include "engine/EventLog.h"

namespace tolvani::engine {
namespace {

nlohmann::json Fail(const std::string& error) { return {{"ok", false}, {"error", error}}; }

// Gives #rrggbbaa. Channels are clamped to 0..1 first, so each takes exactly two digits and the
// text fits the buffer: (1, 0.5, 0, 1) gives #ff8000ff, 127.5 being rounded up to 128.
std::string HexColor(Color c) {
    auto channel = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x%02x", channel(c.r), channel(c.g), channel(c.b), channel(c.a));
    return buffer;
}

// Splits "tap a/b" into the command and the rest.
std::pair<std::string, std::string> Split(const std::string& text) {
    // Blanks before the command and between the two parts are dropped, but blanks inside or after
    // the rest are kept. So "type a/b  hello world" gives "a/b  hello world", and a second Split
    // of that gives the path and "hello world". A blank line gives two empty strings.
    const auto start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    const auto end = text.find_first_of(" \t", start);
    if (end == std::string::npos) return {text.substr(start), {}};
    const auto rest = text.find_first_not_of(" \t", end);
    return {text.substr(start, end - start), rest == std::string::npos ? std::string{} : text.substr(rest)};
}

// Walks parents before children and adds a path for each match, so a name used twice gives two
// entries. Hidden elements are found too; one waiting to be destroyed is skipped with its whole
// subtree.
void CollectPaths(const Element& element, const std::string& name, nlohmann::json& out) {
    if (element.PendingDestroy()) return;
    if (element.Name() == name) out.push_back(element.Path());
    for (const auto& child : element.Children()) CollectPaths(*child, name, out);
}

// Two decimals keep float noise out of the replies: 0.126 becomes 0.13.
double Rounded(float value) { return std::round(value * 100.0) / 100.0; }

// Where the element sits on the 1080 x 1920 canvas: its own rotation, the rotation it is drawn
// at, its size, and the axis-aligned rectangle its turned and scaled corners cover. Lines also
// give their points on the canvas, so a test can check where a hint is drawn.
void DescribeGeometry(const Element& element, nlohmann::json& out) {
    const Affine world = element.WorldTransform();
    const Rect local = element.LocalRect();
    const Vec2 corners[] = {local.min, {local.max.x, local.min.y}, local.max, {local.min.x, local.max.y}};
    // The bounds start from a real corner rather than zero, which would stretch the rectangle to
    // the canvas origin. With no scaling, a 100 x 50 element turned by 90 degrees gets a "rect" of
    // 50 x 100.
    Vec2 low = world.Apply(corners[0]), high = low;
    for (const Vec2 corner : corners) {
        const Vec2 p = world.Apply(corner);
        low = {std::min(low.x, p.x), std::min(low.y, p.y)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y)};
    }
    const Vec2 size = element.RectSize();
    out["rotation"] = Rounded(element.rotation);
    out["worldRotation"] = Rounded(world.RotationDegrees());
    out["size"] = {Rounded(size.x), Rounded(size.y)};
    out["rect"] = {{"x", Rounded(low.x)}, {"y", Rounded(low.y)}, {"width", Rounded(high.x - low.x)},
                   {"height", Rounded(high.y - low.y)}};
    if (element.Kind() == ElementKind::Line) {
        const auto& line = static_cast<const Line&>(element);
        nlohmann::json points = nlohmann::json::array();
        for (const Vec2 point : line.points) {
            const Vec2 p = world.Apply(point);
            points.push_back({Rounded(p.x), Rounded(p.y)});
        }
        out["points"] = std::move(points);
        // The width is given as the line stores it; unlike the points, it does not go through the
        // world transform.
        out["width"] = Rounded(line.width);
        out["loop"] = line.loop;
    }
}

// Anything but the exact lower-case words, an empty word included, gives no value, which callers
// turn into a refusal.
std::optional<bool> OnOff(const std::string& word) {
    if (word == "on") return true;
    if (word == "off") return false;
    return std::nullopt;
}

}  // namespace

nlohmann::json Automation::Describe(const Element& element, bool withChildren) {
    nlohmann::json out{{"name", element.Name()},
                       {"kind", KindName(element.Kind())},
                       {"active", element.Active()},
                       {"visible", element.ActiveInHierarchy()},
                       {"color", HexColor(element.color)}};
    const Vec2 at = element.WorldPosition();
    out["position"] = {std::lround(at.x), std::lround(at.y)};
    DescribeGeometry(element, out);
    // A dynamic_cast instead of a test of Kind, so types derived from Image report these fields as
    // well; the same holds for Selectable below.
    if (auto* image = dynamic_cast<const Image*>(&element)) {
        out["sprite"] = image->sprite;
        if (image->roundMask) out["mask"] = "round";
        if (image->fillMethod != FillMethod::None) out["fill"] = image->fillAmount;
    }
    if (auto* selectable = dynamic_cast<const Selectable*>(&element)) out["interactable"] = selectable->interactable;
    switch (element.Kind()) {
        case ElementKind::Text: out["text"] = static_cast<const Text&>(element).text; break;
        case ElementKind::Toggle: out["value"] = static_cast<const Toggle&>(element).IsOn(); break;
        case ElementKind::InputField: {
            const auto& field = static_cast<const InputField&>(element);
            // A password field reports what it displays, not its stored value, and "value" below
            // copies that text.
            out["text"] = field.contentType == ContentType::Password ? field.DisplayText() : field.TextValue();
            out["value"] = out["text"];
            if (!field.placeholder.empty()) out["placeholder"] = field.placeholder;
            break;
        }
        case ElementKind::Dropdown: {
            const auto& dropdown = static_cast<const Dropdown&>(element);
            out["value"] = dropdown.Value();
            out["text"] = dropdown.Caption();
            out["options"] = dropdown.options;
            break;
        }
        case ElementKind::ScrollList: out["value"] = static_cast<const ScrollList&>(element).Offset(); break;
        default: break;
    }
    if (withChildren) {
        nlohmann::json children = nlohmann::json::array();
        for (const auto& child : element.Children())
            if (!child->PendingDestroy()) children.push_back(Describe(*child));
        out["children"] = std::move(children);
    }
    return out;
}

nlohmann::json Automation::Execute(const std::string& line) {
    auto [command, rest] = Split(line);
    App& app = app_.Application();
    // Blank lines and lines starting with # succeed without doing anything, so a script can hold
    // notes and gaps without adding to the count of refused commands.
    if (command.empty() || command[0] == '#') return {{"ok", true}};

    if (command == "scene") return {{"ok", true}, {"scene", app.CurrentSceneNumber()}};

    if (command == "tree") {
        if (rest.empty()) {
            nlohmann::json out{{"ok", true}, {"scene", app.CurrentSceneNumber()}};
            // Without a current scene the "tree" field is left out, while "root", the persistent
            // elements, is still given.
            if (Scene* scene = app.CurrentScene()) out["tree"] = Describe(scene->Root());
            out["root"] = Describe(app.Persistent().Root());
            return out;
        }
        std::string error;
        Element* element = app_.Locate(rest, &error);
        if (!element) return Fail(error);
        return {{"ok", true}, {"tree", Describe(*element)}};
    }

    if (command == "find") {
        if (rest.empty()) return Fail("find needs a name");
        nlohmann::json paths = nlohmann::json::array();
        // Paths in the scene come before persistent ones. No match is still a success, with an
        // empty list.
        if (Scene* scene = app.CurrentScene()) CollectPaths(scene->Root(), rest, paths);
        CollectPaths(app.Persistent().Root(), rest, paths);
        return {{"ok", true}, {"paths", paths}};
    }

    if (command == "tap") {
        if (rest.empty()) return Fail("tap needs a path");
        const std::string error = app_.Tap(rest);
        if (!error.empty()) return Fail(error);
        app_.RunFrame();
        return {{"ok", true}};
    }

    if (command == "type") {
        // The path ends at the first blank, so a path containing blanks cannot be typed into. With
        // no text after the path, the field is set to empty.
        auto [path, text] = Split(rest);
        if (path.empty()) return Fail("type needs a path and a text");
        std::string error;
        auto* field = dynamic_cast<InputField*>(app_.Locate(path, &error));
        // An empty error means that the element was found but has another type; otherwise the text
        // from Locate tells why the path led nowhere.
        if (!field) return Fail(error.empty() ? "'" + path + "' is not an input field" : error);
        if (!field->ActiveInHierarchy()) return Fail("input field '" + path + "' is hidden");
        if (!field->interactable) return Fail("input field '" + path + "' is not interactable");
        // The text is set while the field has the focus, and the focus is released before the
        // frame runs.
        app.Events().Focus(field);
        field->SetText(text);
        app.Events().Unfocus();
        app_.RunFrame();
        return {{"ok", true}, {"text", field->TextValue()}};
    }

    if (command == "choose") {
        auto [path, index] = Split(rest);
        std::string error;
        auto* dropdown = dynamic_cast<Dropdown*>(app_.Locate(path, &error));
        if (!dropdown) return Fail(error.empty() ? "'" + path + "' is not a drop-down" : error);
        if (!dropdown->ActiveInHierarchy()) return Fail("drop-down '" + path + "' is hidden");
        if (!dropdown->interactable) return Fail("drop-down '" + path + "' is not interactable");
        int value = 0;
        try {
            // Throws on an empty word, on one that does not start with a number and on a number
            // too large for an int; all three become the refusal below.
            value = std::stoi(index);
        } catch (...) {
            return Fail("choose needs an entry number");
        }
        // The range check is left to SetValue, whose false result means there is no such entry.
        if (!dropdown->SetValue(value)) return Fail("drop-down '" + path + "' has no entry " + index);
        // The value was set without going through the open list, so that list is closed here if it
        // belongs to this drop-down; another one's list is left alone.
        if (app.Events().OpenDropdown() == dropdown) app.Events().CloseDropdown();
        app_.RunFrame();
        return {{"ok", true}, {"value", dropdown->Value()}};
    }

    if (command == "toggle") {
        auto [path, state] = Split(rest);
        // The state is set, not flipped, so repeating a command leaves the toggle as it was. It is
        // checked before the path, so a bad word is reported first.
        const auto on = OnOff(state);
        if (!on) return Fail("toggle needs on or off");
        std::string error;
        auto* toggle = dynamic_cast<Toggle*>(app_.Locate(path, &error));
        if (!toggle) return Fail(error.empty() ? "'" + path + "' is not a toggle" : error);
        if (!toggle->ActiveInHierarchy()) return Fail("toggle '" + path + "' is hidden");
        if (!toggle->interactable) return Fail("toggle '" + path + "' is not interactable");
        toggle->SetIsOn(*on);
        app_.RunFrame();
        return {{"ok", true}, {"value", toggle->IsOn()}};
    }

    if (command == "advance") {
        double seconds = 0;
        try {
            seconds = std::stod(rest);
        } catch (...) {
            return Fail("advance needs a number of seconds");
        }
        // Written as a negated comparison so that "nan", which stod accepts, is refused too: NaN
        // fails every ordered comparison, and "seconds < 0" would let it through.
        if (!(seconds >= 0) || seconds > 24 * 3600) return Fail("advance takes 0 to 86400 seconds");
        app_.Advance(seconds);
        return {{"ok", true}, {"time", app_.Time().Now()}, {"scene", app.CurrentSceneNumber()}};
    }

    if (command == "frame") {
        // One frame at the current time: network replies are handed over, nothing else moves on.
        app_.RunFrame();
        return {{"ok", true}, {"time", app_.Time().Now()}, {"scene", app.CurrentSceneNumber()}};
    }

    if (command == "key") {
        if (rest == "back") {
            app.QueueInput({InputEvent::Type::Back});
        } else if (rest.size() == 1 && rest[0] >= 'a' && rest[0] <= 'z') {
            InputEvent key{InputEvent::Type::Key};
            key.text = rest;
            app.QueueInput(key);
        } else {
            return Fail("key takes back or one letter a to z");
        }
        // The event is only queued above; this frame lets the app handle it before the reply goes
        // out.
        app_.RunFrame();
        return {{"ok", true}};
    }

    if (command == "pause" || command == "focus") {
        const auto on = OnOff(rest);
        if (!on) return Fail(command + " needs on or off");
        using Type = InputEvent::Type;
        // "on" means opposite things for the two commands: "pause on" sends the app to the
        // background state, while "focus on" gives it the focus back.
        if (command == "pause")
            app.QueueInput({*on ? Type::Pause : Type::Resume});
        else
            app.QueueInput({*on ? Type::FocusGained : Type::FocusLost});
        app_.RunFrame();
        return {{"ok", true}};
    }

    if (command == "net") {
        const auto on = OnOff(rest);
        if (!on) return Fail("net needs on or off");
        app_.Device().SetReachable(*on);
        app_.RunFrame();
        return {{"ok", true}};
    }

    if (command == "prefs") {
        // The hook is optional and is tested before it is called; an app that sets none gets a
        // refusal. The screenshot hook below works the same way.
        if (!prefs) return Fail("no stored properties in this app");
        return {{"ok", true}, {"prefs", prefs()}};
    }

    if (command == "screenshot") {
        if (!screenshot) return Fail("this app cannot draw");
        std::istringstream words(rest);
        std::string file;
        int width = 540, height = 960;
        words >> file;
        if (file.empty()) return Fail("screenshot needs a file name");
        // The size is optional, but a width needs a height: "a.png" draws 540 x 960, "a.png 270
        // 480" draws 270 x 480, and "a.png 270" is refused. The file name ends at the first blank.
        if (words >> width) {
            if (!(words >> height) || width < 64 || height < 64 || width > 4096 || height > 4096)
                return Fail("screenshot size is WIDTH HEIGHT, 64 to 4096 each");
        }
        const std::string error = screenshot(app, file, width, height);
        if (!error.empty()) return Fail(error);
        return {{"ok", true}, {"file", file}};
    }

    if (command == "events") return {{"ok", true}, {"events", EventLog::Instance().Take()}};

    if (command == "pick") return Pick(rest);
    if (command == "webview") return WebView(rest);
    if (command == "notify") return Notify(rest);

    if (command == "quit") {
        // Only sets the flag; Run tests it before reading the next line, so this command still
        // gets its reply.
        quit_ = true;
        return {{"ok", true}};
    }

    // Tried last, so the commands above take precedence over a device command of the same name. An
    // empty result means that the word is unknown there too.
    if (auto reply = ExecuteDeviceCommand(command, rest)) return *reply;

    return Fail("unknown command '" + command + "'");
}

namespace {

// The next line from a file descriptor; while no whole line has come, `idle` runs every few
// milliseconds. False at the end of the input.
bool ReadLineWaiting(int fd, std::string& pending, std::string& line, const std::function<void()>& idle) {
    for (;;) {
        // Buffered text is searched before waiting, because one read may bring several commands.
        // If "tap a" and "tap b" arrive together, the second is returned by the next call without
        // another poll, which might otherwise wait although a command is at hand.
        const std::size_t newline = pending.find('\n');
        if (newline != std::string::npos) {
            line.assign(pending, 0, newline);
            pending.erase(0, newline + 1);
            return true;
        }
        pollfd input{fd, POLLIN, 0};
        const int ready = poll(&input, 1, 20);
        if (ready < 0 && errno != EINTR) return false;
        // A timeout after 20 ms and a wait interrupted by a signal both count as idle time; other
        // poll errors have already ended the input.
        if (ready <= 0) {
            idle();
            continue;
        }
        char chunk[4096];
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        // At the end of the input, or on a read error, a last line without a newline is still
        // delivered. Emptying the buffer makes the following call return false instead of
        // repeating it.
        if (got <= 0) {
            if (pending.empty()) return false;
            line.swap(pending);
            pending.clear();
            return true;
        }
        pending.append(chunk, static_cast<std::size_t>(got));
    }
}

}  // namespace

// Returns the number of refused commands, so 0 means that all succeeded. A refusal does not stop
// the run; the end of the input or quit does.
int Automation::Run(std::istream& in, std::ostream& out) {
    int refused = 0;
    std::string line;
    // Commands from standard input may be far apart: meanwhile the app's connections are kept
    // alive (pings answered), though no frame runs.
    const bool fromStdin = &in == &std::cin;
    // Lives outside the reader because it carries bytes read past one newline over to the next
    // call.
    std::string pending;
    auto idle = [this] { app_.Application().PollIdle(); };
    // Standard input is read from its descriptor, past the buffer of std::cin, so nothing may have
    // been read through std::cin before. Other streams use a blocking getline, during which idle
    // is not called.
    auto next = [&] { return fromStdin ? ReadLineWaiting(STDIN_FILENO, pending, line, idle) : static_cast<bool>(std::getline(in, line)); };
    while (!quit_ && next()) {
        // Windows line ends would otherwise leave a carriage return on the last word, and "net on"
        // would no longer match "on".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        nlohmann::json reply;
        try {
            reply = Execute(line);
        } catch (const std::exception& e) {
            // An exception costs one command, not the session: it becomes an ordinary refusal and
            // the loop goes on.
            reply = Fail(std::string("command failed: ") + e.what());
        }
        if (!reply.value("ok", false)) ++refused;
        // Invalid UTF-8, for instance in typed text, is replaced, since dump would otherwise throw
        // here, outside the try block. The indent of -1 keeps the reply on one line, and the flush
        // hands it at once to a program waiting for it before sending its next command.
        out << reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n' << std::flush;
    }
    return refused;
}

}  // namespace tolvani::engine
