#pragma once
// The line commands of --headless: one command per line in, one JSON object per line out.
//
//   scene | tree [PATH] | find NAME | tap PATH | type PATH TEXT | choose PATH INDEX |
//   toggle PATH on|off | advance SECONDS | frame | key back|LETTER | pause on|off | focus on|off |
//   net on|off | prefs | events | screenshot FILE [WIDTH HEIGHT] | quit
//   permission grant|deny NAME | video | video play FILE | video end | capture FILE | device |
//   microphone [feed FILE | absent | present] |
//   pick FILE | pick cancel | webview | webview message sucess|failed|cancel | notify click DATA | notify press ACTION DATA
//
// Every reply has "ok"; a refused command has "ok": false and an "error" text.

#include <nlohmann/json.hpp>

#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "engine/headless/HeadlessApp.h"

namespace tolvani::engine {

class Automation {
public:
    explicit Automation(HeadlessApp& app) : app_(app) {}

    // What `prefs` lists: the game's stored properties, read as their getters read them.
    std::function<nlohmann::json()> prefs;
    // Draws the current screen into a PNG file of the given size; returns an error text or "".
    std::function<std::string(App& app, const std::string& file, int width, int height)> screenshot;
    // Turns a picture file into the PNG a picker hands the game, as the desktop's picker does:
    // answers {"file", "width", "height"} or {"error"}.
    std::function<nlohmann::json(const std::string& source)> convertPicture;

    nlohmann::json Execute(const std::string& line);
    bool QuitRequested() const { return quit_; }
    // Reads commands until the input ends or `quit`; returns the number of refused commands.
    int Run(std::istream& in, std::ostream& out);

    static nlohmann::json Describe(const Element& element, bool withChildren = true);

private:
    // The device and media commands (permission, video, capture, microphone, device); nothing when the
    // command is not one of them.
    std::optional<nlohmann::json> ExecuteDeviceCommand(const std::string& command, const std::string& rest);
    // The picker, web view and notification commands (AutomationDeviceCommands.cpp).
    nlohmann::json Pick(const std::string& rest);
    nlohmann::json WebView(const std::string& rest);
    nlohmann::json Notify(const std::string& rest);

    HeadlessApp& app_;
    bool quit_ = false;
};

}  // namespace tolvani::engine
