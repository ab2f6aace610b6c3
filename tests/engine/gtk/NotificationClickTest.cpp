// A notification click through the real libnotify backend: a private session bus with a small
// notification server of the test's own, which answers Notify and then reports the "default"
// action, as a desktop does when the user clicks. The game's click handler gets the data on the
// frame thread, through Poll.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "engine/EventLog.h"
#include "engine/sdl/SdlPlatform.h"
#include "tests/engine/gtk/WebFixture.h"

using namespace tolvani::engine;

namespace {

// Sends one notification through SdlPlatform over a private D-Bus daemon and follows the click
// back to the handler. NotificationServer owns the well-known name on its own thread, answers
// Notify with id 7 and at once emits ActionInvoked and NotificationClosed for that id, while the
// test thread polls until the handler has run. The order matters: the daemon must print its
// address, the environment must point to it and the server must be ready before the platform is
// created. This XML is what GDBus checks incoming calls against.
constexpr const char* kInterface = R"(<node><interface name="org.freedesktop.Notifications">
  <method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/><arg type="s" direction="out"/></method>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
</interface></node>)";

// Runs on a thread and main context of its own: libnotify's Notify call waits for the answer.
class NotificationServer {
public:
    // The thread starts in the body because Run uses running_, context_ and ready_. They are
    // declared after thread_, so starting it in the initialiser list would let Run touch them
    // before they exist.
    explicit NotificationServer(std::string address) : address_(std::move(address)) {
        thread_ = std::thread([this] { Run(); });
    }
    // Run sleeps in a blocking context iteration and looks at running_ only between iterations.
    // The flag is therefore cleared first and the context woken after it; without the wake-up,
    // join could wait forever.
    ~NotificationServer() {
        running_ = false;
        if (context_) g_main_context_wakeup(context_);
        thread_.join();
    }
    // May be called once per server, since a promise hands out its future a single time and a
    // second get_future throws.
    bool WaitReady() { return ready_.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready; }
    std::string summary;
    std::atomic<bool> clickOffered{false};

private:
    void Run() {
        context_ = g_main_context_new();
        // GDBus delivers calls for a registered object to the context that was the thread default
        // at registration. This push has to come first, or the handler would not run in the loop
        // below.
        g_main_context_push_thread_default(context_);
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
        // GDBus takes plain function pointers, so the lambda captures nothing and gets the server
        // through the user data pointer.
        static const GDBusInterfaceVTable vtable = {
            +[](GDBusConnection* bus, const char*, const char*, const char*, const char* method, GVariant* parameters,
                GDBusMethodInvocation* invocation, gpointer self) {
                auto* server = static_cast<NotificationServer*>(self);
                const std::string name = method;
                if (name == "GetCapabilities") {
                    const char* caps[] = {"actions", "body", nullptr};
                    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
                } else if (name == "GetServerInformation") {
                    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "tolvani", "1", "1.2"));
                } else if (name == "Notify") {
                    const char *app, *icon, *summary, *body;
                    guint32 replaces;
                    GVariantIter* actions;
                    // The & strings are borrowed from parameters and not copied, so they must not
                    // be kept past this call. The actions arrive as an iterator that has to be
                    // freed, and the two nullptrs skip the hints and the timeout.
                    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions,
                                  nullptr, nullptr);
                    server->summary = summary;
                    const char* action;
                    // Action keys and their labels alternate in one flat list, and the loop
                    // compares both kinds.
                    while (g_variant_iter_next(actions, "&s", &action))
                        if (std::string(action) == "default") server->clickOffered = true;
                    g_variant_iter_free(actions);
                    // The answer goes out before the signals: the client learns the id 7 from it
                    // and needs that id to match the signals to its notification.
                    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7u));
                    // The user clicks it, and the server then closes it.
                    g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/Notifications",
                                                  "org.freedesktop.Notifications", "ActionInvoked",
                                                  g_variant_new("(us)", 7u, "default"), nullptr);
                    g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/Notifications",
                                                  "org.freedesktop.Notifications", "NotificationClosed",
                                                  g_variant_new("(uu)", 7u, 2u), nullptr);
                } else {
                    // CloseNotification is the one declared method left, and it has no output, so
                    // an empty reply fits.
                    g_dbus_method_invocation_return_value(invocation, nullptr);
                }
            },
            nullptr, nullptr, {}};
        if (bus && node) {
            // The object is registered before the name is requested, so a client that finds the
            // name also finds the object.
            g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, this,
                                              nullptr, nullptr);
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.Notifications", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                nullptr, nullptr);
            if (reply) {
                g_variant_unref(reply);
                // Reached only after the bus has answered. A failed connection or a call error
                // leaves the promise unset, and WaitReady returns false after its 10 seconds.
                ready_.set_value();
            }
        }
        while (running_) g_main_context_iteration(context_, TRUE);
        if (node) g_dbus_node_info_unref(node);
        if (bus) g_object_unref(bus);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    std::string address_;
    std::thread thread_;
    std::atomic<bool> running_{true};
    GMainContext* context_ = nullptr;
    std::promise<void> ready_;
};

TEST(NotificationClick, ClickHandsTheAdditionalDataToTheGameThroughPoll) {
    test::Child daemon;
    if (!daemon.Start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, false))
        GTEST_SKIP() << "no dbus-daemon to run a private session bus";
    const auto address = daemon.ReadLine(10);
    if (!address) {
        daemon.Stop();
        GTEST_SKIP() << "dbus-daemon did not start";
    }
    {
        // The inner scope destroys the platform, then the server, then the variable, all while the
        // daemon still runs.
        test::ScopedVariable bus{"DBUS_SESSION_BUS_ADDRESS", address->c_str()};
        NotificationServer server(*address);
        ASSERT_TRUE(server.WaitReady()) << "the test's notification server did not start";

        // Empties the shared log so that the check for notification-unavailable at the end sees
        // this test's entries alone.
        EventLog::Instance().Clear();
        SdlPlatform platform({}, TOLVANI_GTK_MODULE);
        std::vector<nlohmann::json> taps;
        std::thread::id thread;
        platform.SetNotificationClickHandler([&](const nlohmann::json& data, const std::string&) {
            taps.push_back(data);
            thread = std::this_thread::get_id();
        });
        platform.ShowNotification("Invitation", "Join my table", {{"method", "invite"}, {"room", "R9"}});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (taps.empty() && std::chrono::steady_clock::now() < deadline) {
            platform.Poll();
            std::this_thread::yield();
        }
        EXPECT_EQ(server.summary, "Invitation");
        EXPECT_TRUE(server.clickOffered);
        ASSERT_EQ(taps.size(), 1u) << "the click did not come back";
        // The extra parentheses keep the preprocessor from splitting the braced list at its commas
        // into several macro arguments.
        EXPECT_EQ(taps[0], (nlohmann::json{{"method", "invite"}, {"room", "R9"}}));
        EXPECT_EQ(thread, std::this_thread::get_id());
        for (const auto& entry : EventLog::Instance().Peek()) EXPECT_NE(entry["kind"], "notification-unavailable");
        EventLog::Instance().Clear();
    }
    daemon.Stop();
}

}  // namespace
