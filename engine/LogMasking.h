#pragma once
// What the development log may show of outside data. Anything that logs a form, a request body,
// a reply or a Socket.IO payload passes it through MaskForm or MaskPayload first: values are kept
// only for fields on a short list of harmless ones (game state, device description, status), and
// every other value becomes "***". MaskSecrets is the safety net under every log line: it masks
// the values of secret-looking names wherever they appear in free text.

#include <string>
#include <string_view>

namespace tolvani::engine {

// True for the few field names whose values are safe to log ("room", "status", "dice_value",
// a player's "name"...).
bool IsHarmlessField(std::string_view name);
// True for names that carry credentials or personal data: any name containing "token", "otp",
// "password", "auth", "session", "secret", "account", "upi", "ifsc", "mobile" or "phone" (in any
// letter case, "-" and "_" alike, percent-encoded or not), one ending in "key", and "code";
// harmless fields such as "tokens" or "token_index" (the game's pieces) excepted.
bool IsSecretField(std::string_view name);

// An application/x-www-form-urlencoded body: every value masked unless its field is harmless.
std::string MaskForm(std::string_view urlEncoded);
// JSON text, or a Socket.IO or Engine.IO frame ("42[...]", "431[...]", "0{...}"): every scalar
// masked unless its member is harmless (the event name of a frame is kept). Text that is not
// JSON is masked as free text.
std::string MaskPayload(std::string_view text);
// Free text: replaces the values of secret names with "***" wherever they appear as JSON
// members ("token":"..."), escaped JSON (\"otp\":\"...\"), form or query fields (otp=...&),
// percent-encoded JSON (%22otp%22%3A%22...%22) or "name: value" text, and the credential after
// "Bearer" or "Basic".
std::string MaskSecrets(std::string_view text);

}  // namespace tolvani::engine
