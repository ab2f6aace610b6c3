#include "engine/NetworkAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace tolvani::engine {

namespace {

InterfaceKind KindOf(const ifaddrs& entry) {
    if (entry.ifa_flags & IFF_LOOPBACK) return InterfaceKind::Loopback;
    const std::string name = entry.ifa_name ? entry.ifa_name : "";
    std::error_code error;
    if (std::filesystem::exists("/sys/class/net/" + name + "/wireless", error)) return InterfaceKind::Wireless;
    // A wired card has a device behind it; bridges, tunnels and the like do not.
    if (std::filesystem::exists("/sys/class/net/" + name + "/device", error)) return InterfaceKind::Wired;
    return InterfaceKind::Other;
}

// The IPv4 default gateway of each interface, from the kernel's routing table.
std::map<std::string, std::string> DefaultGateways() {
    std::map<std::string, std::string> gateways;
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line);  // the header
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway;
        if (!(fields >> name >> destination >> gateway) || destination != "00000000") continue;
        unsigned long value = 0;
        if (std::sscanf(gateway.c_str(), "%lx", &value) != 1) continue;
        in_addr address{};
        address.s_addr = static_cast<in_addr_t>(value);  // the table holds it in network order
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &address, text, sizeof text)) gateways.emplace(name, text);
    }
    return gateways;
}

}  // namespace

std::vector<InterfaceAddress> SystemNetworkAddresses::List() const {
    std::vector<InterfaceAddress> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    const auto gateways = DefaultGateways();
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !entry->ifa_name) continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        char text[INET6_ADDRSTRLEN] = {};
        const void* raw = family == AF_INET
                              ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr)
                              : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr);
        if (!inet_ntop(family, raw, text, sizeof text)) continue;
        InterfaceAddress address;
        address.interfaceName = entry->ifa_name;
        address.kind = KindOf(*entry);
        address.family = family == AF_INET ? AddressFamily::IPv4 : AddressFamily::IPv6;
        address.address = text;
        if (auto it = gateways.find(address.interfaceName); it != gateways.end()) address.gateway = it->second;
        found.push_back(std::move(address));
    }
    freeifaddrs(list);
    return found;
}

bool SystemNetworkAddresses::SupportsIPv6() const {
    const int probe = ::socket(AF_INET6, SOCK_DGRAM, 0);
    if (probe < 0) return false;
    ::close(probe);
    return true;
}

}  // namespace tolvani::engine
