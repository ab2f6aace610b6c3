#pragma once
// Reading a web API reply: the envelope ("status", "message", "data") and the values inside it.
//
// Every reader answers "no value" (nullopt) where the operation must stop: the key is missing,
// holds JSON null, or holds a value of the wrong form. What the operation stored before that
// point stays stored; nothing after it happens, and the loading indicator's watchdog ends the
// wait. A present value is never guessed at.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "net/HttpClient.h"

namespace tolvani {

// The value readers, on one member of a JSON object (usually "data").
namespace ReplyValue {
// A JSON string as it is, or a JSON number as its decimal text.
std::optional<std::string> Text(const nlohmann::json& object, std::string_view key);
// A JSON integer, or a text that holds one (surrounding spaces allowed, nothing else).
std::optional<std::int32_t> Integer(const nlohmann::json& object, std::string_view key);
// A JSON number, or a text that holds a decimal number; as single precision.
std::optional<float> Amount(const nlohmann::json& object, std::string_view key);
// "otp_verified", "email_verified": a JSON boolean, or the text "true"/"false" in any letter
// case. A number (even 1) is not a flag.
std::optional<bool> Flag(const nlohmann::json& object, std::string_view key);
// "can_refer", "can_withdraw", "can_deposit": false only for JSON false or the text "False";
// any other present value is true.
std::optional<bool> Permission(const nlohmann::json& object, std::string_view key);
// Whether the key is there with a value other than JSON null.
bool Has(const nlohmann::json& object, std::string_view key);
}  // namespace ReplyValue

class ApiReply {
public:
    static ApiReply Read(const net::HttpReply& reply);

    // An absent or empty body: the operation's failure branch.
    bool Empty() const { return empty_; }
    // The transfer itself failed (refused connection, name not found...). Such a reply is also
    // empty; only a few operations look at this.
    bool TransportFailed() const { return transportFailed_; }
    // The body is a JSON object. When not, the operation stops.
    bool IsObject() const { return body_.is_object(); }
    // "status" as an integer (a JSON integer or a text holding one); nullopt stops the operation.
    std::optional<int> Status() const;
    // "message" as the server sent it; nullopt when it is missing or not a text.
    std::optional<std::string> Message() const;
    // "data" when it is an object, else nullptr.
    const nlohmann::json* Data() const;
    const nlohmann::json& Body() const { return body_; }

private:
    bool empty_ = true;
    bool transportFailed_ = false;
    nlohmann::json body_;
};

}  // namespace tolvani
