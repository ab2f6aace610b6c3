#pragma once
// The one way every web API operation talks to the server: build the form, post it through the
// app-wide HTTP client, and hand back the reply read as an envelope (frontend/ApiReply.h).
//
// Use from a timed sequence, which waits without holding up the frame loop:
//
//     net::HttpForm form;
//     form.Add("token", GameDefaults::AUTH_KEY());
//     ApiReply reply = co_await Api().Post("/auto_login", std::move(form));
//
// Fields go out in the order they were added; in developer mode "session-data" follows them.
// A form with a file field goes as multipart form data, any other URL-encoded. No time limit is
// set here: the loading indicator's watchdog bounds the wait. Without an HTTP client the reply
// arrives at once as an empty one, so the operation takes its failure branch.
//
// Secrets (the sign-in key, one-time passwords, passwords, "session-data") only travel in the
// form body, never in the address, and reach the development log masked.

#include <string>
#include <string_view>

#include "engine/DeviceInfo.h"
#include "engine/Routine.h"
#include "frontend/ApiReply.h"
#include "net/HttpClient.h"
#include "net/HttpForm.h"

namespace tolvani {

// The two orders the device block is sent in: the login by one-time password starts with
// "device_id", the sign-up forms with "platform".
enum class DeviceFieldOrder { DeviceIdFirst, PlatformFirst };

class WebApi {
public:
    WebApi(net::HttpClient* client, bool developerMode) : client_(client), developerMode_(developerMode) {}

    // The endpoint's address: APIURL followed by the path without its leading "/".
    static std::string Url(std::string_view path);

    engine::Promise<ApiReply> Post(std::string_view path, net::HttpForm form) const;
    // As above, with the text fields of `afterSessionData` appended after "session-data": some
    // endpoints take their optional fields last.
    engine::Promise<ApiReply> Post(std::string_view path, net::HttpForm form, const net::HttpForm& afterSessionData) const;
    // A plain GET without a body ("/app_version").
    engine::Promise<ApiReply> Get(std::string_view path) const;

    // A form whose first field is "token", the stored sign-in key.
    static net::HttpForm FormWithToken();

    // Appends "device_id", "platform", "onesignal_id", "deviceName", "deviceModel", "os",
    // "processorType" and "systemMemorySize" in the given order.
    static void AddDeviceFields(net::HttpForm& form, const engine::DeviceInfo& device, DeviceFieldOrder order);
    // The push subscriber id: the stored PUSHID, or (with no push service on this device)
    // "ABC", which is then stored as PUSHID.
    static std::string PushSubscriberId();

private:
    engine::Promise<ApiReply> Send(net::HttpRequest request) const;

    net::HttpClient* client_;
    bool developerMode_;
};

}  // namespace tolvani
