#pragma once
// Desktop notifications through libnotify, with the "default" action (a click on the
// notification's body, reported with an empty id) and the notification's own buttons reported
// back. Without a session bus or a notification server it reports itself
// unavailable and shows nothing.

#include <functional>
#include <map>
#include <string>
#include <vector>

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
    struct Button {
        std::string id;
        std::string label;
    };
    using ClickHandler = std::function<void(const std::string& actionId)>;
    // Returns an error text, or empty once shown.
    std::string Show(const std::string& title, const std::string& text, std::vector<Button> buttons, ClickHandler onClick);
    size_t Shown() const { return shown_.size(); }

private:
    struct Entry {
        LibnotifyNotifier* owner;
        NotifyNotification* notification;
        ClickHandler onClick;
    };
    // What one action of a notification hands back: its entry and the id to report.
    struct ActionData {
        Entry* entry;
        std::string id;
    };
    static void Forget(Entry* entry);

    bool checked_ = false;
    std::string problem_;
    // Each shown notification until the server says it closed.
    std::map<NotifyNotification*, Entry*> shown_;
};

}  // namespace tolvani::engine
