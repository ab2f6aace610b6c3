// The entry point of libtolvani_gtk.so, the module DesktopServicesLoader opens on first use.
#include "engine/gtk/GtkDesktopServices.h"

extern "C" __attribute__((visibility("default"))) tolvani::engine::DesktopServices* tolvani_create_desktop_services(
    tolvani::engine::DesktopServices::Reporter* report) {
    return new tolvani::engine::GtkDesktopServices(report ? *report : nullptr);
}
