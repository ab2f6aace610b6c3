// Notifications with no session bus: the backend says why it cannot show them, shows nothing
// and keeps working.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "engine/gtk/GtkDesktopServices.h"
#include "engine/gtk/LibnotifyNotifier.h"
#include "tests/engine/gtk/WebFixture.h"

using namespace tolvani::engine;

namespace {

class NoSessionBus : public ::testing::Test {
protected:
    // No bus at this address, and no display through which one could be started.
    test::ScopedVariable bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tolvani-test/bus"};
    test::ScopedVariable display{"DISPLAY", nullptr};
};

TEST_F(NoSessionBus, NotifierReportsItselfUnavailableAndShowsNothing) {
    LibnotifyNotifier notifier;
    EXPECT_NE(notifier.Problem().find("session bus"), std::string::npos) << notifier.Problem();
    bool clicked = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(notifier.Show("Invitation", "Join my table", {}, [&](const std::string&) { clicked = true; }).empty());
        EXPECT_EQ(notifier.Shown(), 0u);
    }
    EXPECT_FALSE(clicked);
}

TEST_F(NoSessionBus, DesktopServicesGoOnWithoutNotifications) {
    std::vector<std::string> reports;
    GtkDesktopServices services([&](const std::string& line) { reports.push_back(line); });
    EXPECT_FALSE(services.NotificationProblem().empty());
    EXPECT_FALSE(services.ShowNotification("Invitation", "Join my table", {}, [](const std::string&) {}));
    services.Pump();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("notification not shown"), std::string::npos);
    // The picture converter needs neither bus nor display.
    EXPECT_FALSE(services.ConvertPicture("/nonexistent/picture.png", "/tmp/never-written.png").Ok());
}

}  // namespace
