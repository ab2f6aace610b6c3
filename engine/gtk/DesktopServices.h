#pragma once
// What the desktop's GTK module offers the SDL backend: the in-app web view, the picture picker,
// notifications and the picture converter. The module (libtolvani_gtk.so) is loaded on first use,
// so a run that never needs them does not pay for loading GTK and WebKit. This header names no
// GTK type; only the module's own sources include GTK, WebKit, libnotify and gdk-pixbuf.
//
// Every call and every callback runs on the frame thread: callbacks run from inside Pump(), which
// the frame loop calls once a frame.

#include <functional>
#include <string>
#include <vector>

namespace tolvani::engine {

// A rectangle on the desktop, in the window system's coordinates.
struct ScreenArea {
    bool operator==(const ScreenArea&) const = default;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // The X11 window of the game that a view over it belongs to (0: none, or not X11), so a
    // window manager keeps the view above the game.
    unsigned long parentWindow = 0;
};

// The outcome of turning a picture file into the game's PNG: on success `error` is empty and the
// size is that of the PNG written.
struct ConvertedPicture {
    std::string error;
    int width = 0;
    int height = 0;
    bool Ok() const { return error.empty(); }
};

class DesktopServices {
public:
    using Reporter = std::function<void(const std::string& line)>;
    using MessageHandler = std::function<void(const std::string& message)>;

    virtual ~DesktopServices() = default;

    // Runs whatever GTK has ready without waiting, then the callbacks that became due.
    virtual void Pump() = 0;

    // Why the display services (web view, picker) cannot run here, or empty when they can.
    // The first call opens the display.
    virtual std::string DisplayProblem() = 0;
    // Shows `url` (an http or https address) over `area`. onMessage runs with "sucess", "failed" or
    // "cancel" after the view has cleared its website data and closed; onClosed runs instead when
    // the user closes the view or the page dies. Returns false when nothing was shown.
    virtual bool OpenWebView(const std::string& url, ScreenArea area, MessageHandler onMessage,
                             std::function<void()> onClosed) = 0;
    // Moves the open view to a new area, when the game's window moved or changed size.
    virtual void PlaceWebView(ScreenArea area) = 0;
    // Closes the view without a result and without calling either callback.
    virtual void CloseWebView() = 0;
    virtual bool WebViewOpen() const = 0;

    // Shows the native file chooser. The chosen picture is converted into `destination`, then
    // onPicked runs with that path; cancel or a file that is no readable picture runs onFailed.
    virtual void PickImage(const std::string& title, const std::string& destination,
                           std::function<void(const std::string& path)> onPicked, std::function<void()> onFailed) = 0;

    // Why notifications cannot be shown here (no session bus, no notification server), or empty.
    virtual std::string NotificationProblem() = 0;
    // Shows a notification with its action buttons; onClick runs with the pressed button's id, or
    // with an empty id when the user activates the notification's body. Returns false when it
    // could not be shown.
    struct Action {
        std::string id;
        std::string label;
    };
    virtual bool ShowNotification(const std::string& title, const std::string& text, std::vector<Action> actions,
                                  std::function<void(const std::string& actionId)> onClick) = 0;

    // Decodes a PNG, JPEG or WebP file, scales it so its longest side is at most 1024 px and
    // writes it as PNG to `destination`. Needs no display.
    virtual ConvertedPicture ConvertPicture(const std::string& source, const std::string& destination) = 0;
};

}  // namespace tolvani::engine

// The module's one exported function. `report` receives the module's log lines.
extern "C" tolvani::engine::DesktopServices* tolvani_create_desktop_services(
    tolvani::engine::DesktopServices::Reporter* report);
