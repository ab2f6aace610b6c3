/*
 * Lists the IPv4 and IPv6 addresses of the interfaces, notes the kind and gateway of each, and
 * picks the one to report. The constructor settles where the list comes from and fills it through
 * Refresh, so Current and PreferredFamily have data from the start. Those two read only the stored
 * list and never ask the system. SystemAddresses builds the list from getifaddrs, with KindOf and
 * DefaultGateways adding what that call does not tell.
 */
#include "engine/NetworkAddress.h"

#include "engine/NetworkChangeWatch.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace tolvani::engine {

namespace {

// The order of the tests matters: a wireless card has a device behind it too, so asking for
// "device" first would report it as Wired. The error_code form of exists does not throw on a
// failed lookup; it answers false, and the interface falls through to Other.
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
        // A destination of all zeros is the default route; routes to a particular network are
        // skipped, as is a line with fewer than three fields.
        if (!(fields >> name >> destination >> gateway) || destination != "00000000") continue;
        unsigned long value = 0;
        if (std::sscanf(gateway.c_str(), "%lx", &value) != 1) continue;
        in_addr address{};
        address.s_addr = static_cast<in_addr_t>(value);  // the table holds it in network order
        char text[INET_ADDRSTRLEN] = {};
        // emplace keeps the first gateway found for an interface; a later default route of the
        // same name does not replace it.
        if (inet_ntop(AF_INET, &address, text, sizeof text)) gateways.emplace(name, text);
    }
    return gateways;
}

}  // namespace

NetworkAddress::NetworkAddress(Lister lister) {
    if (lister) {
        lister_ = std::move(lister);
    } else {
        lister_ = &SystemAddresses;
        watch_ = std::make_unique<NetworkChangeWatch>();
    }
    // This first Refresh reads the list in both cases: a new watch answers true at its first call,
    // and with a caller's lister there is no watch to ask.
    Refresh();
}

// The destructor and the moves are defined here because the header only declares
// NetworkChangeWatch, and unique_ptr needs the complete type to delete it.
NetworkAddress::~NetworkAddress() = default;
NetworkAddress::NetworkAddress(NetworkAddress&&) noexcept = default;
NetworkAddress& NetworkAddress::operator=(NetworkAddress&&) noexcept = default;

void NetworkAddress::Refresh() {
    // Changed uses up the waiting announcements, so a true answer has to be followed by a read;
    // dropping it would leave the list stale until the next change.
    if (watch_ && !watch_->Changed()) return;
    addresses_ = lister_();
    ++reads_;
}

std::string NetworkAddress::Current(AddressFamily family) const {
    const InterfaceAddress* loopback = nullptr;
    for (const auto& entry : addresses_) {
        if (entry.family != family || !entry.up) continue;
        if (!entry.loopback) return entry.address;
        if (!loopback) loopback = &entry;
    }
    return loopback ? loopback->address : std::string();
}

// IPv6 is chosen only when it has an address and IPv4 has none. With neither, the answer is IPv4
// and Current returns an empty string.
AddressFamily NetworkAddress::PreferredFamily() const {
    return Current(AddressFamily::IPv4).empty() && !Current(AddressFamily::IPv6).empty() ? AddressFamily::IPv6
                                                                                         : AddressFamily::IPv4;
}

std::vector<InterfaceAddress> NetworkAddress::SystemAddresses() {
    std::vector<InterfaceAddress> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    const auto gateways = DefaultGateways();
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // getifaddrs may list an interface that has no address, with a null pointer here.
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
        address.kind = KindOf(*entry);
        // The match is by interface name alone, so an IPv6 entry of eth0 carries the IPv4 gateway
        // of eth0 as well.
        if (auto it = gateways.find(address.interfaceName); it != gateways.end()) address.gateway = it->second;
        found.push_back(std::move(address));
    }
    // Entries hold copies of the names and addresses, so nothing points into the system's list
    // once it is freed.
    freeifaddrs(list);
    return found;
}

bool NetworkAddress::SystemSupportsIPv6() {
    const int probe = ::socket(AF_INET6, SOCK_DGRAM, 0);
    if (probe < 0) return false;
    ::close(probe);
    return true;
}

}  // namespace tolvani::engine
