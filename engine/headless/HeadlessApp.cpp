/*
 * Runs an App one frame at a time on a virtual clock, with recording devices behind its services.
 * The constructor gives the App raw pointers to the clock, store and devices, all members here, so
 * they must outlive it. Advance moves the clock, audio and microphone one step before each
 * RunFrame, so a frame finds them at the same moment. Tap relies on Locate to turn a path or name
 * into one element or an error text.
 */
#include "engine/headless/HeadlessApp.h"

#include <cmath>
#include <functional>

namespace tolvani::engine {

HeadlessApp::HeadlessApp(std::unique_ptr<KeyValueStore> store, DeviceInfo device, std::string dataDirectory,
                         std::string assetDirectory)
    : store_(store ? std::move(store) : std::make_unique<MemoryKeyValueStore>()) {
    if (device.uniqueIdentifier.empty()) device.uniqueIdentifier = "headless-device";
    AppServices services;
    services.clock = &clock_;
    services.store = store_.get();
    services.audio = &audio_;
    services.platform = &platform_;
    services.video = &video_;
    services.microphone = &microphone_;
    services.network = &network_;
    services.device = std::move(device);
    services.dataDirectory = std::move(dataDirectory);
    services.assetDirectory = std::move(assetDirectory);
    app_ = std::make_unique<App>(std::move(services));
}

// The App still points at the other members, so it goes before them.
HeadlessApp::~HeadlessApp() { app_.reset(); }

void HeadlessApp::RunFrame() {
    app_->Frame(clock_.Now());
    app_->EndFrame();
}

void HeadlessApp::Advance(double seconds) {
    // Rounds to the nearest whole frame: 0.5 seconds runs 30 frames, 0.005 seconds (0.3 of a
    // frame) runs none, and neither does a negative span.
    const long frames = std::lround(seconds / kFrameStep);
    for (long i = 0; i < frames; ++i) {
        clock_.Advance(kFrameStep);
        audio_.Advance(kFrameStep);
        microphone_.Advance(kFrameStep);
        RunFrame();
    }
}

namespace {
void CollectByName(Element& element, const std::string& name, std::vector<Element*>& found) {
    // An element waiting to be destroyed is skipped with everything below it, so it cannot make a
    // live element's name ambiguous.
    if (element.PendingDestroy()) return;
    if (element.Name() == name) found.push_back(&element);
    for (const auto& child : element.Children()) CollectByName(*child, name, found);
}
}  // namespace

Element* HeadlessApp::Locate(const std::string& path, std::string* error) const {
    std::vector<Element*> roots;
    // The scene comes first, so it wins when a path exists under both roots.
    if (Scene* scene = app_->CurrentScene()) roots.push_back(&scene->Root());
    roots.push_back(&app_->Persistent().Root());
    if (path.find('/') != std::string::npos) {
        for (Element* root : roots) {
            std::string relative = path;
            // A path may start with the root's own name.
            if (relative.rfind(root->Name() + "/", 0) == 0) relative = relative.substr(root->Name().size() + 1);
            if (Element* found = root->Find(relative)) return found;
        }
        // Fall back to a path below any element with the first name, if that is unique.
        const std::string first = path.substr(0, path.find('/'));
        std::vector<Element*> starts;
        for (Element* root : roots) CollectByName(*root, first, starts);
        // For "Menu/Play", exactly one live "Menu" lets "Play" be looked up below it; with none or
        // several, the path is refused.
        if (starts.size() == 1)
            if (Element* found = starts.front()->Find(path.substr(first.size() + 1))) return found;
        if (error) *error = "no element at '" + path + "'";
        return nullptr;
    }
    std::vector<Element*> found;
    for (Element* root : roots) CollectByName(*root, path, found);
    if (found.size() == 1) return found.front();
    if (error) *error = found.empty() ? "no element named '" + path + "'"
                                      : "the name '" + path + "' is not unique (" + std::to_string(found.size()) +
                                            " elements); give a path";
    return nullptr;
}

std::string HeadlessApp::Tap(const std::string& path) {
    std::string error;
    Element* element = Locate(path, &error);
    if (!element) return error;
    return app_->Events().Activate(*element);
}

}  // namespace tolvani::engine
