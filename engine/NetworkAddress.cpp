#include "engine/NetworkAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace tolvani::engine {

NetworkAddress::NetworkAddress(Lister lister) : lister_(lister ? std::move(lister) : Lister(&SystemAddresses)) { Refresh(); }

void NetworkAddress::Refresh() { addresses_ = lister_(); }

std::string NetworkAddress::Current(AddressFamily family) const {
    const InterfaceAddress* loopback = nullptr;
    for (const auto& entry : addresses_) {
        if (entry.family != family || !entry.up) continue;
        if (!entry.loopback) return entry.address;
        if (!loopback) loopback = &entry;
    }
    return loopback ? loopback->address : std::string();
}

AddressFamily NetworkAddress::PreferredFamily() const {
    return Current(AddressFamily::IPv4).empty() && !Current(AddressFamily::IPv6).empty() ? AddressFamily::IPv6
                                                                                         : AddressFamily::IPv4;
}

std::vector<InterfaceAddress> NetworkAddress::SystemAddresses() {
    std::vector<InterfaceAddress> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr) continue;
        char text[INET6_ADDRSTRLEN] = {};
        InterfaceAddress address;
        const int family = entry->ifa_addr->sa_family;
        if (family == AF_INET) {
            const auto* ip = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            if (!inet_ntop(AF_INET, &ip->sin_addr, text, sizeof text)) continue;
            address.family = AddressFamily::IPv4;
        } else if (family == AF_INET6) {
            const auto* ip = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            if (!inet_ntop(AF_INET6, &ip->sin6_addr, text, sizeof text)) continue;
            address.family = AddressFamily::IPv6;
        } else {
            continue;
        }
        address.interfaceName = entry->ifa_name ? entry->ifa_name : "";
        address.address = text;
        address.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        address.up = (entry->ifa_flags & IFF_UP) != 0;
        found.push_back(std::move(address));
    }
    freeifaddrs(list);
    return found;
}

}  // namespace tolvani::engine
