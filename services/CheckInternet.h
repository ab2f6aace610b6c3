#pragma once
// The connectivity monitor: while the device has no network it covers every screen but the
// online board with the no-internet panel, and when the network comes back it restarts the app
// from the splash, which signs the user in again. The online board keeps its own connection
// upkeep, so there the monitor only makes sure its panel is hidden.
//
// It also carries the two full-screen panels of the version check: update required and
// maintenance. Nothing hides those once shown.
//
// Reachability is the platform's flag; only "not reachable" counts as offline, and no server is
// contacted to test the connection. The watch loop looks once at start and then every 4 s.
//
// One monitor lives for the whole run in the app root: the first one made becomes Instance; a
// later copy removes itself before its first frame. Frame thread only.

#include <functional>
#include <optional>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Elements.h"
#include "engine/Routine.h"

namespace tolvani {

class CheckInternet : public engine::Behaviour {
public:
    static constexpr double kCheckSeconds = 4;
    static constexpr double kTimeOutSeconds = 10;
    static constexpr int kSplashScene = 0;
    static constexpr int kOnlineBoardScene = 3;

    // Builds the three panels under `parent` (the app root) and attaches the monitor.
    static CheckInternet& Create(engine::Element& parent);

    CheckInternet();
    ~CheckInternet() override;
    CheckInternet(const CheckInternet&) = delete;
    CheckInternet& operator=(const CheckInternet&) = delete;

    static inline CheckInternet* Instance = nullptr;

    void Start() override;

    // The no-internet panel's OK button: restart from the splash at once.
    void CheckInternetOK();
    // Controls a scene may bind (nothing in the game calls them). Hide shows the panel outside
    // the splash, as its callers expect; Show and ShowOther only act while the panel is hidden.
    void Hide();
    void Show();
    void ShowOther(int id);

    // The version check's panels, on the live monitor (nothing without one). A note, when given,
    // replaces the maintenance panel's note text.
    static void ShowUpdatePanel();
    static void ShowMaintenancePanel(const std::optional<std::string>& note = std::nullopt);

    bool NetfailedShown() const;

    engine::Weak<engine::Element> NetfailedUI;
    engine::Weak<engine::Element> VersionUI;
    engine::Weak<engine::Element> UnderMaintanceUI;
    engine::Weak<engine::Text> txtUnderMaintMesssage;
    // What the version panel's update button does (the title screen opens the update link); it
    // must check that what it refers to still exists.
    std::function<void()> onUpdate;

private:
    engine::Routine WatchLoop();
    engine::Routine InternetTimeOut();
    void SetNetfailedShown(bool shown);
    void OnUpdateButton();

};

}  // namespace tolvani
