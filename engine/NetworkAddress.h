#pragma once
// The device's IP addresses, read from the system's interface list (getifaddrs).
//
// Current() is the address the game reports as the device's own: the first non-loopback address
// of the asked family that is up, or the loopback address when there is no other. Addresses()
// keeps the system's order, for callers with rules of their own. Nothing is cached between calls
// but the last Refresh. With the system's list, Refresh reads it again only when the kernel has
// announced a change of links, addresses or routes since (NetworkChangeWatch), so a change shows
// at the first Refresh after it; a lister of the caller's is asked at every Refresh.
//
// Contract: frame thread. A Refresh with no change is one non-blocking receive; reading the list
// costs about 80 us (getifaddrs, /proc/net/route, /sys/class/net).

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvani::engine {

class NetworkChangeWatch;

enum class AddressFamily { IPv4 = 0, IPv6 = 1 };

enum class InterfaceKind { Loopback, Wireless, Wired, Other };

struct InterfaceAddress {
    // Every member has a default, so that tests and callers may write only what they need.
    std::string interfaceName{};
    std::string address{};  // textual form, "192.168.1.20" or "fe80::1%eth0" without the zone
    AddressFamily family = AddressFamily::IPv4;
    bool loopback = false;
    bool up = true;
    // For the development log: what the interface is (from /sys/class/net) and its IPv4 default
    // gateway (from the kernel's routing table), empty when it has none.
    InterfaceKind kind = InterfaceKind::Other;
    std::string gateway{};
};

class NetworkAddress {
public:
    using Lister = std::function<std::vector<InterfaceAddress>()>;

    // With no lister, the system's interfaces are read.
    explicit NetworkAddress(Lister lister = {});
    ~NetworkAddress();
    NetworkAddress(NetworkAddress&&) noexcept;
    NetworkAddress& operator=(NetworkAddress&&) noexcept;

    void Refresh();
    const std::vector<InterfaceAddress>& Addresses() const { return addresses_; }
    // The device's address of the family, or empty when it has none at all.
    std::string Current(AddressFamily family = AddressFamily::IPv4) const;
    // The family of Current(): IPv4 when the device has an IPv4 address, otherwise IPv6.
    AddressFamily PreferredFamily() const;

    static std::vector<InterfaceAddress> SystemAddresses();
    // How many times the list was read, for measurements.
    std::size_t Reads() const { return reads_; }
    // Whether the system can open an IPv6 socket at all.
    static bool SystemSupportsIPv6();
    // Read once when made; a test sets what its device can do.
    bool supportsIPv6 = SystemSupportsIPv6();
    static const char* FamilyName(AddressFamily family) { return family == AddressFamily::IPv4 ? "IPv4" : "IPv6"; }

private:
    Lister lister_;
    std::unique_ptr<NetworkChangeWatch> watch_;  // only for the system's list
    std::vector<InterfaceAddress> addresses_;
    std::size_t reads_ = 0;
};

}  // namespace tolvani::engine
