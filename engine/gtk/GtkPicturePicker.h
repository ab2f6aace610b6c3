#pragma once
// The gallery picture picker on the desktop: GTK's native file chooser (the portal's on a
// sandboxed desktop) filtered to PNG, JPEG and WebP pictures.

#include <functional>
#include <string>

typedef struct _GtkFileChooserNative GtkFileChooserNative;

namespace tolvani::engine {

class GtkPicturePicker {
public:
    // answered runs once, from the main loop, with the chosen file or empty on cancel.
    GtkPicturePicker(const std::string& title, std::function<void(const std::string& file)> answered);
    ~GtkPicturePicker();
    GtkPicturePicker(const GtkPicturePicker&) = delete;
    GtkPicturePicker& operator=(const GtkPicturePicker&) = delete;

    bool Answered() const { return answered_ == nullptr; }

private:
    GtkFileChooserNative* dialog_ = nullptr;
    std::function<void(const std::string& file)> answered_;
};

}  // namespace tolvani::engine
