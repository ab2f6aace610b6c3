#pragma once
// The connectivity monitor's two notices that the title screen's version check raises: the
// version panel (a newer version must be installed) and the maintenance panel with its note.
// They live in the app root from scene 0 on, cover every scene, and nothing hides them again
// once shown: the app cannot be used until it is updated or the maintenance is over.
//
// Frame thread only. The first monitor made is Instance; the static calls do nothing without one.

#include <functional>
#include <optional>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Elements.h"

namespace tolvani {

class CheckInternet : public engine::Behaviour {
public:
    // Builds the panels under `parent` (the app root) and attaches the monitor.
    static CheckInternet& Create(engine::Element& parent);

    CheckInternet();
    ~CheckInternet() override;
    CheckInternet(const CheckInternet&) = delete;
    CheckInternet& operator=(const CheckInternet&) = delete;

    static inline CheckInternet* Instance = nullptr;

    static void ShowUpdatePanel();
    // Shows the maintenance panel; a note, when given, replaces the panel's note text.
    static void ShowMaintenancePanel(const std::optional<std::string>& note);

    engine::Weak<engine::Element> VersionUI;
    engine::Weak<engine::Element> UnderMaintanceUI;
    engine::Weak<engine::Text> txtUnderMaintMesssage;
    // What the version panel's update button does (the title screen opens the update link).
    std::function<void()> onUpdate;
};

}  // namespace tolvani
