#include "ui/PictureLoader.h"

#include "engine/App.h"
#include "engine/Log.h"
#include "net/HttpClient.h"

namespace tolvani::ui {

void LoadPicture(engine::App& app, const std::string& url, std::vector<engine::Weak<engine::Image>> slots) {
    if (url.empty()) return;
    // Only web addresses are fetched; a stored text naming a file or another scheme is not.
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return;
    net::HttpClient* http = app.Find<net::HttpClient>();
    if (!http) return;
    engine::App* owner = &app;
    http->Send(net::HttpRequest::Get(url), [owner, url, slots = std::move(slots)](net::HttpReply reply) {
        if (reply.Failed() || reply.status < 200 || reply.status >= 300) {
            engine::Log::Info("picture not loaded (" + (reply.Failed() ? reply.error : std::to_string(reply.status)) + ")");
            return;
        }
        const std::string name = engine::PictureStore::NameForUrl(url);
        // Decoded off the frame thread; the slots switch at the frame that gets it back.
        owner->Pictures().PutInBackground(name, std::move(reply.body), [name, slots](bool stored) {
            if (!stored) {
                engine::Log::Info("picture not loaded: not a readable picture of at most 4096 px a side");
                return;
            }
            for (const auto& slot : slots)
                if (engine::Image* image = slot.Get()) image->sprite = name;
        });
    }).Detach();
}

}  // namespace tolvani::ui
