#include "services/IPManager.h"

#include "services/GameDefaults.h"

namespace tolvani {

const engine::NetworkAddresses& IPManager::Source() {
    static const engine::SystemNetworkAddresses system;
    return source_ ? *source_ : system;
}

void IPManager::SetSource(const engine::NetworkAddresses* source) { source_ = source; }

std::string IPManager::GetIP(ADDRESSFAM Addfam) {
    const engine::NetworkAddresses& source = Source();
    if (Addfam == ADDRESSFAM::IPv6 && !source.SupportsIPv6()) return {};
    const auto wanted = Addfam == ADDRESSFAM::IPv6 ? engine::AddressFamily::IPv6 : engine::AddressFamily::IPv4;
    std::string last;
    for (const auto& address : source.List())
        if (address.family == wanted) last = address.address;
    return last;
}

void IPManager::Start() {
    for (const auto& address : Source().List()) {
        if (address.kind != engine::InterfaceKind::Wireless && address.kind != engine::InterfaceKind::Wired) continue;
        GameDefaults::MyLog("Name: " + address.interfaceName);
        GameDefaults::MyLog("Gateway: " + (address.gateway.empty() ? std::string("none") : address.gateway));
        GameDefaults::MyLog("IP: " + address.address);
    }
}

}  // namespace tolvani
