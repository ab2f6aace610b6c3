// The title panel's update link starts the app update download and shows its steps.

#include <gtest/gtest.h>

#include <tolvani/BuildSettings.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Elements.h"
#include "services/AutoDownLoadScript.h"
#include "tests/frontend/TitleTestApp.h"

namespace tolvani {
namespace {

class UpdateLinkTest : public testing::TitleTestApp {};

TEST_F(UpdateLinkTest, TheLinkDownloadsTheBuildsPackageAndShowsEachStep) {
    StartTitle();
    auto* status = dynamic_cast<engine::Text*>(app.Locate("TitleUI/TextDebug"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text, "");
    auto* updater = app.Locate("TitleUI")->GetBehaviour<AutoDownLoadScript>();
    ASSERT_NE(updater, nullptr);
    std::vector<std::string> shown;
    updater->onStatus = [&shown](const std::string& text) { shown.push_back(text); };
    Tap("TitleUI/btnUpdateApp");
    const auto* request = http->Last("quorvel.apk");
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->url, build::kUpdateUrl);
    EXPECT_EQ(status->text, "Start: 0");
    http->Complete(http->Requests().size() - 1, net::HttpReply{"", "connection refused", 0});
    // The next frame reports the size; saving then runs on a thread of its own (its steps are
    // the update download's own tests).
    http->Poll();
    app.RunFrame();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.front(), "Start: 0");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Done downloading. Size: 0"), shown.end());
}

}  // namespace
}  // namespace tolvani
