// The desktop's share (clipboard, Pictures folder, toast) and the capture of the game's own frame.

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/Elements.h"
#include "engine/EventLog.h"
#include "engine/Video.h"
#include "engine/headless/HeadlessApp.h"
#include "engine/sdl/SdlPlatform.h"
#include "engine/sdl/SdlWindowApp.h"
#include "tests/engine/sdl/SdlTestFiles.h"

namespace tolvani::engine {
namespace {

namespace fs = std::filesystem;
using tolvani::testing::PixelAt;

// Checks the desktop platform's share and the drawing of a scene to a picture file, each test in a
// throwaway home. The fixture points HOME and XDG_CONFIG_HOME into a fresh folder and empties the
// process-wide event log before a test, then restores the variables and deletes the folder after
// it. The share tests read back the clipboard, the saved path and the log entries. The drawing
// tests start scene 0 in a headless app, run one frame, write it to a PNG and compare its size or
// single pixels.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = tolvani::testing::FreshFolder("tolvani-desktop");
        // The old values are copied into strings before the setenv calls below, since the pointer
        // getenv returns may not survive them. An unset variable is kept as nullopt, apart from
        // one set to an empty string.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        // Neither directory exists yet; a test that needs one makes it or expects the share to do
        // so.
        setenv("HOME", (folder / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        // The log outlives a test, so entries left by an earlier one would upset the toast count
        // below.
        EventLog::Instance().Clear();
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        fs::remove_all(folder);
    }

    fs::path folder;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(DesktopTest, ShareCopiesTheTextAndSavesThePictureInThePicturesFolderItNamesInAToast) {
    const fs::path picture = folder / "shared img.png";
    std::ofstream(picture, std::ios::binary) << "\x89PNG fake but a file";
    fs::create_directories(folder / "config");
    // $HOME is written literally, so the share has to expand it itself: with HOME redirected, the
    // picture belongs in home/Bilder inside the test's folder.
    std::ofstream(folder / "config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    SdlPlatform platform;
    std::vector<std::string> drawn;
    platform.presentToast = [&](const std::string& text) { drawn.push_back(text); };

    platform.Share({"Share", "Welcome to Tolvani ! Tap here", "https://tolvani.example/", picture.string()});
    const fs::path saved = folder / "home" / "Bilder" / "tolvani-shared img.png";
    EXPECT_EQ(platform.LastSavedPicture(), saved);
    EXPECT_TRUE(fs::exists(saved));
    EXPECT_EQ(platform.Clipboard(), "Welcome to Tolvani ! Tap here");
    // Stops the test here if there was no toast, as the next line reads drawn[0].
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NE(drawn[0].find(saved.string()), std::string::npos) << drawn[0];
    // The same picture again gets a free name instead of replacing the first.
    platform.Share({"Share", "again", "", picture.string()});
    EXPECT_EQ(platform.LastSavedPicture(), folder / "home" / "Bilder" / "tolvani-shared img-2.png");
    EXPECT_TRUE(fs::exists(saved));

    nlohmann::json share;
    // Each match overwrites the one before, so the entry left is that of the second share, with
    // the text "again".
    for (const auto& entry : EventLog::Instance().Peek())
        if (entry["kind"] == "share") share = entry["detail"];
    EXPECT_EQ(share["subject"], "");
    EXPECT_EQ(share["text"], "again");
}

// No user-dirs.dirs is written here, so the pictures folder falls back to Pictures under HOME.
TEST_F(DesktopTest, WithoutUserDirsThePictureGoesToPicturesAndABadPictureOnlyCopiesTheText) {
    const fs::path picture = folder / "board.png";
    std::ofstream(picture, std::ios::binary) << "png";
    SdlPlatform platform;
    platform.Share({"", "text only", "", ""});
    EXPECT_EQ(platform.Clipboard(), "text only");
    EXPECT_TRUE(platform.LastSavedPicture().empty());
    platform.Share({"", "with picture", "", picture.string()});
    EXPECT_EQ(platform.LastSavedPicture(), folder / "home" / "Pictures" / "tolvani-board.png");
    // The share before this one did save a picture, so the empty path expected next shows that a
    // failed save clears the old result, while the text is still copied.
    platform.Share({"", "a folder is no picture", "", folder.string()});
    EXPECT_TRUE(platform.LastSavedPicture().empty());
    EXPECT_EQ(platform.Clipboard(), "a folder is no picture");
    std::vector<std::string> toasts;
    for (const auto& entry : EventLog::Instance().Peek())
        if (entry["kind"] == "toast") toasts.push_back(entry["detail"]);
    // Three shares give one toast each, in order, so toasts[2] belongs to the folder that was
    // passed as a picture.
    ASSERT_EQ(toasts.size(), 3u);
    EXPECT_NE(toasts[2].find("could not be saved"), std::string::npos);
}

TEST_F(DesktopTest, CaptureWritesThePngOfTheCurrentFrameAtTheScreensSize) {
    HeadlessApp app;
    app.Application().RegisterScene(0, [](Scene& scene) {
        auto* fill = scene.Root().Add<Image>("Fill");
        fill->Stretch();
        fill->color = Color::Rgb(0xd02020);
    });
    app.Application().Start(0);
    app.RunFrame();
    // The capturer returns an error text, empty on success, which is what CaptureScreen is checked
    // for below.
    app.Device().SetScreenCapturer([&app](const std::string& file) {
        return SdlWindowApp::DrawToFile(app.Application(), {}, file, 270, 480);
    });
    const fs::path shot = folder / "shot.png";
    ASSERT_EQ(app.Device().CaptureScreen(shot.string()), "");
    SDL_Surface* image = IMG_Load(shot.c_str());
    ASSERT_NE(image, nullptr) << IMG_GetError();
    // The size comes from the 270 x 480 given to DrawToFile.
    EXPECT_EQ(image->w, 270);
    EXPECT_EQ(image->h, 480);
    const SDL_Color middle = PixelAt(image, 135, 240);
    EXPECT_EQ(middle.r, 0xd0);
    EXPECT_EQ(middle.g, 0x20);
    SDL_FreeSurface(image);
    // A folder that cannot be written gives the reason, and the event log says so too.
    EXPECT_NE(app.Device().CaptureScreen((folder / "no" / "such" / "dir.png").string()), "");
}

TEST_F(DesktopTest, AVideoPictureIsDrawnInPlaceOfTheSpriteKeepingItsShape) {
    HeadlessApp app;
    Image* screen = nullptr;
    app.Application().RegisterScene(0, [&screen](Scene& scene) {
        screen = scene.Root().Add<Image>("VideoImage");
        screen->Stretch();
    });
    app.Application().Start(0);
    app.RunFrame();
    auto frame = std::make_shared<VideoFrame>();
    frame->width = 9;  // a square picture in a tall element: bars above and below
    frame->height = 9;
    frame->rgba.assign(9 * 9 * 4, 0);
    // Four bytes a pixel: green at offset 1 and alpha at offset 3, giving an opaque green of 200.
    for (std::size_t i = 0; i < frame->rgba.size(); i += 4) frame->rgba[i + 1] = 200, frame->rgba[i + 3] = 255;
    frame->serial = VideoFrame::NextSerial();
    screen->videoFrame = frame;
    const fs::path shot = folder / "video.png";
    ASSERT_EQ(SdlWindowApp::DrawToFile(app.Application(), {}, shot.string(), 90, 160), "");
    SDL_Surface* image = IMG_Load(shot.c_str());
    ASSERT_NE(image, nullptr);
    // Fitted to the 90-pixel width, the square covers about rows 35 to 125 of 160: row 80 lies
    // inside it, row 5 in the bar above. Stretching would make row 5 green too, and the element's
    // own white fill would give 255 there.
    EXPECT_EQ(PixelAt(image, 45, 80).g, 200);
    EXPECT_EQ(PixelAt(image, 45, 5).g, 0) << "the picture keeps its square shape";
    SDL_FreeSurface(image);
}

TEST_F(DesktopTest, AVideoScreenShowsWhatLiesBeneathUntilItsFirstPicture) {
    HeadlessApp app;
    Image* screen = nullptr;
    app.Application().RegisterScene(0, [&screen](Scene& scene) {
        auto* background = scene.Root().Add<Image>("Background");
        background->Stretch();
        background->color = Color::Rgb(0x102030);
        screen = scene.Root().Add<Image>("VideoImage");
        screen->Stretch();  // white, with no picture of its own
    });
    app.Application().Start(0);
    app.RunFrame();
    auto player = app.Video().CreatePlayer();
    // No clip is opened, so the target has a player but no picture yet.
    player->SetTarget(screen);
    const fs::path shot = folder / "waiting.png";
    ASSERT_EQ(SdlWindowApp::DrawToFile(app.Application(), {}, shot.string(), 90, 160), "");
    SDL_Surface* image = IMG_Load(shot.c_str());
    ASSERT_NE(image, nullptr);
    // 0x10 is the red part of the background 0x102030; a white surface on top would read 0xff.
    EXPECT_EQ(PixelAt(image, 45, 80).r, 0x10) << "no white surface while the clip has no picture";
    SDL_FreeSurface(image);
}

}  // namespace
}  // namespace tolvani::engine
