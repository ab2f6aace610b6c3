#pragma once
// A headless app with the UI kit installed and four plain scenes, started in the title scene.

#include <gtest/gtest.h>

#include <string>

#include "engine/App.h"
#include "engine/EventLog.h"
#include "engine/headless/HeadlessApp.h"
#include "ui/UiKit.h"

namespace tolvani::testing {

class UiTest : public ::testing::Test {
protected:
    static constexpr int kTitleScene = 1;

    void SetUp() override {
        engine::EventLog::Instance().Clear();
        for (int number = 0; number <= 3; ++number) {
            app().RegisterScene(number, [](engine::Scene& scene) {
                // Something that takes taps, to see what the kit's panels cover.
                auto* button = scene.Root().Add<engine::Button>("SceneButton");
                button->Stretch();
            });
        }
        InstallUiKit(app());
        app().LoadScene(kTitleScene);
        headless.RunFrame();
    }

    engine::App& app() { return headless.Application(); }
    int Scene() { return headless.Application().CurrentSceneNumber(); }
    double Now() { return headless.Time().Now(); }

    // Runs the frames up to `seconds` after the test's start.
    void AdvanceTo(double seconds) { headless.Advance(seconds - (Now() - start)); }

    template <typename T>
    T* Locate(const std::string& path) {
        std::string error;
        auto* element = dynamic_cast<T*>(headless.Locate(path, &error));
        EXPECT_NE(element, nullptr) << path << ": " << error;
        return element;
    }

    // How many ("kind", detail) entries the event log holds.
    static int Recorded(const std::string& kind, const std::string& detail) {
        int count = 0;
        for (const auto& entry : engine::EventLog::Instance().Peek())
            if (entry.at("kind") == kind && entry.value("detail", nlohmann::json()) == detail) ++count;
        return count;
    }

    engine::HeadlessApp headless;
    double start = headless.Time().Now();
};

}  // namespace tolvani::testing
