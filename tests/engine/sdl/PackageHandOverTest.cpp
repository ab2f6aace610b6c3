/*
 * Checks how the desktop platform writes a local path as a file URL, and that installing a package
 * from a path that does not exist returns an error text yet still leaves an entry in the event
 * log.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/EventLog.h"
#include "engine/sdl/SdlPlatform.h"

namespace tolvani::engine {
namespace {

TEST(PackageHandOverTest, FileAddressesEscapeEverythingAShellOrAnOpenerCouldRead) {
    struct Case {
        const char* path;
        const char* url;
    };
    // Slashes stay as separators, each byte of a UTF-8 letter is escaped by itself, and a literal
    // percent sign becomes %25 so it cannot be read as the start of an escape.
    const Case cases[] = {
        {"/home/asha/.local/share/tolvani/data/quorvel.apk", "file:///home/asha/.local/share/tolvani/data/quorvel.apk"},
        {"/tmp/a b/q.apk", "file:///tmp/a%20b/q.apk"},
        {"/tmp/$(reboot);`x`&y|z'\"#?.apk", "file:///tmp/%24%28reboot%29%3B%60x%60%26y%7Cz%27%22%23%3F.apk"},
        {"/tmp/\xc3\xa9t\xc3\xa9/%.apk", "file:///tmp/%C3%A9t%C3%A9/%25.apk"},
    };
    for (const Case& c : cases) EXPECT_EQ(SdlPlatform::FileUrl(c.path), c.url) << c.path;
}

TEST(PackageHandOverTest, AMissingPackageIsRefusedBeforeAnythingIsStarted) {
    EventLog::Instance().Clear();
    SdlPlatform platform;
    const std::string error = platform.InstallPackage("/nonexistent/tolvani/quorvel.apk", "application/vnd.android.package-archive");
    EXPECT_NE(error, "");
    // The request is still recorded, as every device request is.
    ASSERT_FALSE(EventLog::Instance().Peek().empty());
    EXPECT_EQ(EventLog::Instance().Peek().back().at("kind"), "install");
}

}  // namespace
}  // namespace tolvani::engine
