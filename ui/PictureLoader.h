#pragma once
// Shows a picture from the web in image slots: a plain GET through the app-wide HTTP client,
// the bytes decoded into the app's PictureStore, and the slots switched to it. A failed
// download, an HTTP error or bytes that are not a picture leave every slot as it was; a slot
// gone by the time the picture arrives is skipped.

#include <string>
#include <vector>

#include "engine/Elements.h"

namespace tolvani::engine {
class App;
}

namespace tolvani::ui {

void LoadPicture(engine::App& app, const std::string& url, std::vector<engine::Weak<engine::Image>> slots);

}  // namespace tolvani::ui
