/*
 * Turns an endpoint path and a form into an HTTP request and delivers the answer as an ApiReply
 * through a promise. Both Post overloads and Get meet in Send, which sets the promise from the
 * client's reply callback. The address, the token and the push id are read from GameDefaults at
 * the time of the call, so they must be stored before a request is built.
 */
#include "frontend/WebApi.h"

#include "services/GameDefaults.h"

namespace tolvani {
namespace {
constexpr const char* kNoPushService = "ABC";
constexpr const char* kPlatform = "Android";
}  // namespace

// One leading "/" is dropped and none is put in its place, so the separator has to come from the
// end of APIURL: "/auto_login" is appended as "auto_login".
std::string WebApi::Url(std::string_view path) {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return GameDefaults::APIURL() + std::string(path);
}

engine::Promise<ApiReply> WebApi::Post(std::string_view path, net::HttpForm form) const {
    return Post(path, std::move(form), net::HttpForm{});
}

engine::Promise<ApiReply> WebApi::Post(std::string_view path, net::HttpForm form, const net::HttpForm& afterSessionData) const {
    if (developerMode_) form.Add("session-data", std::string(GameDefaults::SESSION_DATA));
    for (const net::HttpForm::Field& field : afterSessionData.Fields())
        if (!field.isFile) form.Add(field.name, field.value);
    std::string url = Url(path);
    // DescribeForLog leaves file bytes out; the log masks the secret fields by name.
    GameDefaults::MyLog("POST " + url + " " + form.DescribeForLog());
    return Send(net::HttpRequest::Post(std::move(url), std::move(form)));
}

engine::Promise<ApiReply> WebApi::Get(std::string_view path) const {
    std::string url = Url(path);
    GameDefaults::MyLog("GET " + url);
    return Send(net::HttpRequest::Get(std::move(url)));
}

engine::Promise<ApiReply> WebApi::Send(net::HttpRequest request) const {
    engine::Promise<ApiReply> promise;
    if (!client_) {
        promise.Set(ApiReply::Read(net::HttpReply{{}, "no HTTP client", 0}));
        return promise;
    }
    // Copied before the request is moved away, because the callback still needs it for the log
    // line.
    std::string url = request.url;
    // The request runs to its end even when the waiting sequence is stopped; its reply is then
    // simply dropped.
    client_->Send(std::move(request), [promise, url](net::HttpReply reply) {
        // The callback works on its own copies of promise and url and does not use the WebApi
        // object, which may be gone by then.
        ApiReply read = ApiReply::Read(reply);
        GameDefaults::MyLog(url + " answered " + (read.Empty() ? std::string("nothing") : "status " +
                            (read.Status() ? std::to_string(*read.Status()) : std::string("unreadable"))) +
                            (reply.Failed() ? " (" + reply.error + ")" : std::string()));
        promise.Set(std::move(read));
    }).Detach();
    return promise;
}

net::HttpForm WebApi::FormWithToken() {
    net::HttpForm form;
    form.Add("token", GameDefaults::AUTH_KEY());
    return form;
}

std::string WebApi::PushSubscriberId() {
    std::string stored = GameDefaults::PUSHID();
    if (!stored.empty()) return stored;
    GameDefaults::PUSHID(kNoPushService);
    return kNoPushService;
}

void WebApi::AddDeviceFields(net::HttpForm& form, const engine::DeviceInfo& device, DeviceFieldOrder order) {
    // Only the first two fields change places; the six after them have one order for both forms.
    if (order == DeviceFieldOrder::DeviceIdFirst) {
        form.Add("device_id", device.uniqueIdentifier);
        form.Add("platform", kPlatform);
    } else {
        form.Add("platform", kPlatform);
        form.Add("device_id", device.uniqueIdentifier);
    }
    // This can write to GameDefaults: without a stored id, building the form stores the fallback.
    form.Add("onesignal_id", PushSubscriberId());
    form.Add("deviceName", device.name);
    form.Add("deviceModel", device.model);
    form.Add("os", device.operatingSystem);
    form.Add("processorType", device.processor);
    form.Add("systemMemorySize", static_cast<long long>(device.memoryMegabytes));
}

}  // namespace tolvani
