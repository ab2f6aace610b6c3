// Loads the GTK module with dlopen; includes no GTK header itself.
#include "engine/gtk/DesktopServicesLoader.h"

#include <dlfcn.h>

#include <filesystem>

namespace tolvani::engine {

std::string DesktopServicesLoader::ModulePath() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    // A bare name makes dlopen search the system's library paths instead.
    if (error) return "libtolvani_gtk.so";
    return (program.parent_path() / "libtolvani_gtk.so").string();
}

std::unique_ptr<DesktopServices> DesktopServicesLoader::Load(DesktopServices::Reporter report, std::string& error,
                                                            const std::string& modulePath) {
    // Shared by all calls: once the module is loaded, later calls ignore modulePath, while a
    // failed load leaves this null and is tried again.
    static void* module = nullptr;
    if (!module) {
        // RTLD_NOW makes an unresolved function fail here, where it can be reported, and not in
        // the middle of a later call.
        module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* why = dlerror();
            error = std::string("cannot load the GTK module: ") + (why ? why : "unknown error");
            return nullptr;
        }
    }
    using Create = DesktopServices* (*)(DesktopServices::Reporter*);
    auto create = reinterpret_cast<Create>(dlsym(module, "tolvani_create_desktop_services"));
    if (!create) {
        error = "the GTK module has no entry point";
        return nullptr;
    }
    // The pointer is to this function's own parameter, so it is good only during the call.
    return std::unique_ptr<DesktopServices>(create(&report));
}

}  // namespace tolvani::engine
