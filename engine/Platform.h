#pragma once
// Device services outside the element tree. This base class is the test backend: it records
// every request in the EventLog and keeps the state a test can read. The desktop backend
// overrides what the machine can really do (clipboard, system browser).

#include <set>
#include <string>

namespace tolvani::engine {

class Platform {
public:
    virtual ~Platform() = default;

    virtual void Vibrate();
    virtual void ShowToast(const std::string& text);
    virtual void SetClipboard(const std::string& text);
    virtual std::string Clipboard() const { return clipboard_; }
    // The share sheet: a text, and optionally a picture file to share with it.
    virtual void Share(const std::string& text, const std::string& imagePath = {});
    // Opens an address in the system browser. The address is passed as one argument to the
    // browser program, never through a shell.
    virtual void OpenBrowser(const std::string& url);
    virtual void OpenWebView(const std::string& url);
    virtual void CloseWebView();
    virtual void Quit();
    // Runtime permissions (the microphone for voice chat). A desktop grants them once asked.
    virtual bool HasPermission(const std::string& permission) const;
    virtual void RequestPermission(const std::string& permission);

    // The network-reachability flag.
    bool Reachable() const { return reachable_; }
    void SetReachable(bool reachable);

    bool QuitRequested() const { return quitRequested_; }

protected:
    std::string clipboard_;
    std::set<std::string> granted_;
    bool reachable_ = true;
    bool quitRequested_ = false;
};

}  // namespace tolvani::engine
