#pragma once
// Desktop notifications through libnotify, with the "default" action (a click on the
// notification) reported back. Without a session bus or a notification server it reports itself
// unavailable and shows nothing.

#include <functional>
#include <map>
#include <string>

typedef struct _NotifyNotification NotifyNotification;

namespace tolvani::engine {

class LibnotifyNotifier {
public:
    LibnotifyNotifier() = default;
    ~LibnotifyNotifier();
    LibnotifyNotifier(const LibnotifyNotifier&) = delete;
    LibnotifyNotifier& operator=(const LibnotifyNotifier&) = delete;

    // Empty when notifications can be shown; else why not. Checked once.
    std::string Problem();
    // Returns an error text, or empty once shown.
    std::string Show(const std::string& title, const std::string& text, std::function<void()> onClick);
    size_t Shown() const { return shown_.size(); }

private:
    struct Entry {
        LibnotifyNotifier* owner;
        NotifyNotification* notification;
        std::function<void()> onClick;
    };
    static void Forget(Entry* entry);

    bool checked_ = false;
    std::string problem_;
    // Each shown notification until the server says it closed.
    std::map<NotifyNotification*, Entry*> shown_;
};

}  // namespace tolvani::engine
