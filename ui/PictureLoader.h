#pragma once
// Shows a picture from the web in image slots: a plain GET through the app-wide HTTP client,
// the bytes checked by their header and decoded off the frame thread into the app's
// PictureStore, and the slots switched to it at a later frame. A failed download, an HTTP error,
// bytes that are not a picture or a picture over 4096 px a side leave every slot as it was; a
// slot gone by the time the picture arrives is skipped.

#include <string>
#include <vector>

#include "engine/Elements.h"

namespace tolvani::engine {
class App;
}

namespace tolvani::ui {

void LoadPicture(engine::App& app, const std::string& url, std::vector<engine::Weak<engine::Image>> slots);

}  // namespace tolvani::ui
