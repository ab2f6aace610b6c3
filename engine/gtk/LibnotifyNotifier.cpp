// One of the GTK module's sources: includes libnotify and GIO.
#include "engine/gtk/LibnotifyNotifier.h"

#include <gio/gio.h>
#include <libnotify/notify.h>

namespace tolvani::engine {

LibnotifyNotifier::~LibnotifyNotifier() {
    while (!shown_.empty()) Forget(shown_.begin()->second);
}

std::string LibnotifyNotifier::Problem() {
    if (checked_) return problem_;
    checked_ = true;
    // Asking for the bus first keeps libnotify from failing later, mid-show, on a machine without
    // a session (a service, a container, a test run).
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        problem_ = std::string("no session bus: ") + (error ? error->message : "unknown error");
        if (error) g_error_free(error);
        return problem_;
    }
    g_object_unref(bus);
    if (!notify_is_initted() && !notify_init("Tolvani")) problem_ = "libnotify could not start";
    return problem_;
}

void LibnotifyNotifier::Forget(Entry* entry) {
    entry->owner->shown_.erase(entry->notification);
    g_signal_handlers_disconnect_by_data(entry->notification, entry);
    g_object_unref(entry->notification);
    delete entry;
}

std::string LibnotifyNotifier::Show(const std::string& title, const std::string& text, std::vector<Button> buttons,
                                    ClickHandler onClick) {
    if (std::string problem = Problem(); !problem.empty()) return problem;
    NotifyNotification* notification = notify_notification_new(title.c_str(), text.c_str(), nullptr);
    auto* entry = new Entry{this, notification, std::move(onClick)};
    // Each action's data belongs to the notification, which frees it; the entry is freed by
    // Forget only. The body's "default" action reports no id: a body click is no button.
    const auto addAction = [&](const std::string& action, const std::string& label, std::string reported) {
        notify_notification_add_action(
            notification, action.c_str(), label.c_str(),
            +[](NotifyNotification*, char*, gpointer data) {
                auto* action = static_cast<ActionData*>(data);
                if (action->entry->onClick) action->entry->onClick(action->id);
            },
            new ActionData{entry, std::move(reported)}, +[](gpointer data) { delete static_cast<ActionData*>(data); });
    };
    addAction("default", "Open", {});
    for (const Button& button : buttons)
        if (!button.id.empty() && button.id != "default") addAction(button.id, button.label.empty() ? button.id : button.label, button.id);
    g_signal_connect(notification, "closed", G_CALLBACK(+[](NotifyNotification*, gpointer data) {
                         Forget(static_cast<Entry*>(data));
                     }),
                     entry);
    shown_[notification] = entry;
    GError* error = nullptr;
    if (!notify_notification_show(notification, &error)) {
        std::string message = error ? error->message : "the notification server refused it";
        if (error) g_error_free(error);
        Forget(entry);
        return message;
    }
    return {};
}

}  // namespace tolvani::engine
