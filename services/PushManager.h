#pragma once
// The app's side of push notifications: starts the push service once per run, keeps the
// device's subscriber id as PUSHID, and answers notifications that name a room.
//
// A notification's additional data carries "method" ("join" or "joinrequest") and "room". Only a
// "join" opened with one of its buttons ("allow", "deny") does anything: a toast with the room.
// Nothing is joined and nothing is sent to a server. Frame thread only.

#include <functional>
#include <string>

#include "engine/Behaviour.h"
#include "services/PushService.h"
#include "tolvani/BuildSettings.h"

namespace tolvani {

class PushManager : public engine::Behaviour {
public:
    static constexpr const char* kDefaultApplicationId = build::kPushAppId;
    // The one live manager of the run; null before the first is created.
    static inline PushManager* Instance = nullptr;

    using ToastFunction = std::function<void(const std::string& text)>;

    // Becomes Instance unless there already is one; a later one removes itself when it starts.
    PushManager(PushService& service, ToastFunction toast, std::string applicationId = kDefaultApplicationId);
    ~PushManager() override;

    void Start() override;

    // The service's current subscriber id; may be empty before it has registered.
    std::string GetPushID() const;
    void HandleNotificationReceived(const PushNotification& notification);
    void HandleNotificationOpened(const PushOpenedResult& result);

    bool Started() const { return started_; }

private:
    PushService& service_;
    ToastFunction toast_;
    std::string applicationId_;
    bool started_ = false;
};

}  // namespace tolvani
