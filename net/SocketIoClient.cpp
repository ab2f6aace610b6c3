/*
 * Wraps the callback form of Emit in a promise, so that a routine can await the acknowledgement.
 */
#include "net/SocketIoClient.h"

namespace tolvani::net {

engine::Promise<AckReply> SocketIoClient::EmitWithAck(std::string event, const nlohmann::json& data, double timeoutSeconds) {
    engine::Promise<AckReply> promise;
    AckOptions options;
    options.timeoutSeconds = timeoutSeconds;
    // Failure keeps the promise too, with null data next to the outcome.
    options.onFailure = [promise](AckOutcome outcome) { promise.Set(AckReply{outcome, nullptr}); };
    Emit(std::move(event), data,
         [promise](const nlohmann::json& answer) { promise.Set(AckReply{AckOutcome::Answered, answer}); },
         std::move(options));
    return promise;
}

}  // namespace tolvani::net
