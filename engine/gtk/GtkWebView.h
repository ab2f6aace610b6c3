#pragma once
// The in-app web view: an undecorated GTK window laid over the game's portrait area, with a
// toolbar (close button, page title, spinner) above a WebKit view of its own ephemeral context.
//
// The page ends the view with "sucess", "failed" or "cancel", either by navigating to
// tolvani://MESSAGE or by posting MESSAGE to window.webkit.messageHandlers.tolvani. The view then
// hides, clears its website data, destroys itself and hands the message on. Only http and https
// addresses are loaded; any other navigation is refused and reported.

#include <functional>
#include <string>

#include "engine/gtk/DesktopServices.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tolvani::engine {

class GtkWebView {
public:
    struct Callbacks {
        // The page's result, after the data is cleared and the window is gone.
        std::function<void(const std::string& message)> finished;
        // The user closed the view, or the page's process died: no result.
        std::function<void()> closed;
        DesktopServices::Reporter report;
    };

    GtkWebView(const std::string& url, ScreenArea area, Callbacks callbacks);
    ~GtkWebView();
    GtkWebView(const GtkWebView&) = delete;
    GtkWebView& operator=(const GtkWebView&) = delete;

    // True from the result message or the close until destruction: nothing more is delivered.
    bool Ending() const { return ending_; }
    std::string CurrentUrl() const;
    void Place(ScreenArea area);

    // For tests and benchmarks: run a script in the page, press the close button, and be told
    // when the page first drew after its content arrived.
    void RunScript(const std::string& script);
    void PressClose();
    std::function<void()> firstPaint;
    std::function<void()> loaded;

    static bool IsWebAddress(const std::string& url);
    static constexpr const char* kMessageScheme = "tolvani";
    static constexpr const char* kMessageHandler = "tolvani";

private:
    void Finish(const std::string& message);
    void HandleNavigation(const std::string& url, bool& allow);
    void HandleScriptMessage(const std::string& message);
    void HandleLoadChanged(int event);
    void HandleDraw();
    void HandleClose();
    void HandleCrash();

    Callbacks callbacks_;
    WebKitWebContext* context_ = nullptr;
    WebKitUserContentManager* scripts_ = nullptr;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GtkWidget* spinner_ = nullptr;
    GtkWidget* title_ = nullptr;
    GtkWidget* closeButton_ = nullptr;
    bool ending_ = false;
    bool committed_ = false;
    bool painted_ = false;
    // Shared with the asynchronous clear, which may finish after this object is gone.
    struct ClearState;
    ClearState* clear_ = nullptr;
};

}  // namespace tolvani::engine
