// One of the GTK module's sources: includes GTK.
#include "engine/gtk/GtkPicturePicker.h"

#include <gtk/gtk.h>

namespace tolvani::engine {

// Shows a native open dialog limited to PNG, JPEG and WebP files and hands the user's choice to
// one callback. The constructor builds the dialog, connects the response handler and shows it
// without blocking, so the answer arrives later from the main loop. That handler empties
// answered_, which is what Answered() reads.
GtkPicturePicker::GtkPicturePicker(const std::string& title, std::function<void(const std::string& file)> answered)
    : answered_(std::move(answered)) {
    dialog_ = gtk_file_chooser_native_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    GtkFileFilter* pictures = gtk_file_filter_new();
    gtk_file_filter_set_name(pictures, "Pictures");
    for (const char* type : {"image/png", "image/jpeg", "image/webp"}) gtk_file_filter_add_mime_type(pictures, type);
    // A file passes if a type or a pattern matches. Patterns are case-sensitive, hence both
    // spellings.
    for (const char* pattern : {"*.png", "*.jpg", "*.jpeg", "*.webp", "*.PNG", "*.JPG", "*.JPEG", "*.WEBP"})
        gtk_file_filter_add_pattern(pictures, pattern);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog_), pictures);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog_), TRUE);
    if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES))
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog_), folder);
    g_signal_connect(dialog_, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer self) {
                         auto* picker = static_cast<GtkPicturePicker*>(self);
                         std::string file;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                                 file = name;
                                 g_free(name);
                             }
                         }
                         // Moved out and cleared before the call, so Answered() is already true
                         // inside the callback and the picker is not touched afterwards.
                         auto answered = std::move(picker->answered_);
                         picker->answered_ = nullptr;
                         if (answered) answered(file);
                     }),
                     this);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog_));
}

GtkPicturePicker::~GtkPicturePicker() {
    // Comes first so that no response can reach a picker being destroyed.
    g_signal_handlers_disconnect_by_data(dialog_, this);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog_));
    g_object_unref(dialog_);
}

}  // namespace tolvani::engine
