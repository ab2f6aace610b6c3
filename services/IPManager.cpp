/*
 * Looks up the device's addresses through one replaceable source, shared by the GetIP query and
 * the log written in Start; both refresh it before reading.
 */
#include "services/IPManager.h"

#include "services/GameDefaults.h"

namespace tolvani {

engine::NetworkAddress& IPManager::Source() {
    // Built on the first call and kept for the rest of the run, even while a replacement is set.
    static engine::NetworkAddress system;
    return source_ ? *source_ : system;
}

// Only the pointer is kept, so the source must outlive its use here or be reset with null.
void IPManager::SetSource(engine::NetworkAddress* source) { source_ = source; }

std::string IPManager::GetIP(ADDRESSFAM Addfam) {
    engine::NetworkAddress& source = Source();
    if (Addfam == ADDRESSFAM::IPv6 && !source.supportsIPv6) return {};
    // The device's addresses as they are now, not as they were at the last look.
    source.Refresh();
    const auto wanted = Addfam == ADDRESSFAM::IPv6 ? engine::AddressFamily::IPv6 : engine::AddressFamily::IPv4;
    std::string last;
    for (const auto& address : source.Addresses())
        if (address.family == wanted) last = address.address;
    return last;
}

void IPManager::Start() {
    engine::NetworkAddress& source = Source();
    source.Refresh();
    for (const auto& address : source.Addresses()) {
        // Each address has its own entry, so an interface with two addresses is logged twice.
        if (address.kind != engine::InterfaceKind::Wireless && address.kind != engine::InterfaceKind::Wired) continue;
        GameDefaults::MyLog("Name: " + address.interfaceName);
        GameDefaults::MyLog("Gateway: " + (address.gateway.empty() ? std::string("none") : address.gateway));
        GameDefaults::MyLog("IP: " + address.address);
    }
}

}  // namespace tolvani
