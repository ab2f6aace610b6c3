#pragma once
// Opens the GTK module (libtolvani_gtk.so, next to the program) once, on first use, and hands out
// its DesktopServices. Loading it lazily keeps GTK's and WebKit's libraries, about a hundred,
// out of the start-up of every run that never shows a page, a picker or a notification.

#include <memory>
#include <string>

#include "engine/gtk/DesktopServices.h"

namespace tolvani::engine {

class DesktopServicesLoader {
public:
    // The services, or null with `error` set when the module cannot be loaded. The module stays
    // loaded for the life of the process: GTK cannot be unloaded.
    static std::unique_ptr<DesktopServices> Load(DesktopServices::Reporter report, std::string& error,
                                                 const std::string& modulePath = ModulePath());
    // Where the module is looked for: next to the program.
    static std::string ModulePath();
};

}  // namespace tolvani::engine
