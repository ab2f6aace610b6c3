#pragma once
// The device's network interfaces and their addresses, as the operating system lists them.
//
// Game code asks through NetworkAddresses so that tests can set the interfaces a phone would
// have. SystemNetworkAddresses reads them through getifaddrs (and, for the log only, the kernel's
// routing table and /sys for the gateway and whether an interface is wireless).
// SettableNetworkAddresses is the test backend. Frame thread only.

#include <string>
#include <vector>

namespace tolvani::engine {

enum class AddressFamily { IPv4, IPv6 };

enum class InterfaceKind { Loopback, Wireless, Wired, Other };

struct InterfaceAddress {
    std::string interfaceName;
    InterfaceKind kind = InterfaceKind::Other;
    AddressFamily family = AddressFamily::IPv4;
    std::string address;  // numeric text, without a zone suffix
    std::string gateway;  // the interface's default gateway when known, else empty
};

class NetworkAddresses {
public:
    virtual ~NetworkAddresses() = default;
    // Every unicast address of every interface, in the order the system lists them.
    virtual std::vector<InterfaceAddress> List() const = 0;
    virtual bool SupportsIPv6() const = 0;
};

class SystemNetworkAddresses final : public NetworkAddresses {
public:
    std::vector<InterfaceAddress> List() const override;
    // Whether the kernel can open an IPv6 socket.
    bool SupportsIPv6() const override;
};

class SettableNetworkAddresses final : public NetworkAddresses {
public:
    std::vector<InterfaceAddress> List() const override { return addresses; }
    bool SupportsIPv6() const override { return ipv6Supported; }

    std::vector<InterfaceAddress> addresses;
    bool ipv6Supported = true;
};

}  // namespace tolvani::engine
