// Released letter keys: seen by behaviours for the one frame they came in, and never while a text
// field is being edited (typing an "m" into the chat must not send the app to the background).

#include <gtest/gtest.h>

#include "engine/headless/HeadlessApp.h"

using namespace tolvani::engine;

namespace {

InputEvent Key(const std::string& name) {
    InputEvent key{InputEvent::Type::Key};
    key.text = name;
    return key;
}

TEST(KeyInput, AReleasedKeyIsSeenForOneFrameAndNotWhileAFieldIsEdited) {
    HeadlessApp app;
    InputField* field = nullptr;
    app.Application().RegisterScene(0, [&](Scene& scene) {
        field = scene.Root().Add<InputField>("inpChat");
        field->size = {600, 120};
    });
    app.Application().Start(0);
    app.Application().QueueInput(Key("m"));
    app.RunFrame();
    EXPECT_TRUE(app.Application().KeyUp("m"));
    EXPECT_FALSE(app.Application().KeyUp("n"));
    app.RunFrame();
    EXPECT_FALSE(app.Application().KeyUp("m")) << "only the frame it came in";

    app.Application().Events().Focus(field);
    app.Application().QueueInput(Key("m"));
    app.RunFrame();
    EXPECT_FALSE(app.Application().KeyUp("m"));
}

}  // namespace
