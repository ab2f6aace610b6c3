// IPManager's address choice over a settable set of interfaces, and the system backend.

#include "services/IPManager.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace tolvani {
namespace {

using engine::AddressFamily;
using engine::InterfaceKind;

class IPManagerTest : public ::testing::Test {
protected:
    void SetUp() override { IPManager::SetSource(&device); }
    void TearDown() override { IPManager::SetSource(nullptr); }
    engine::SettableNetworkAddresses device;
};

TEST_F(IPManagerTest, TheLastAddressOfTheAskedFamilyInTheSystemsOrderWins) {
    const engine::InterfaceAddress phone[] = {
        {"lo", InterfaceKind::Loopback, AddressFamily::IPv4, "127.0.0.1", ""},
        {"lo", InterfaceKind::Loopback, AddressFamily::IPv6, "::1", ""},
        {"wlan0", InterfaceKind::Wireless, AddressFamily::IPv4, "192.168.1.23", "192.168.1.1"},
        {"wlan0", InterfaceKind::Wireless, AddressFamily::IPv6, "fe80::1c2d", ""},
        {"rmnet0", InterfaceKind::Other, AddressFamily::IPv4, "10.44.0.7", ""},
    };
    device.addresses.assign(std::begin(phone), std::end(phone));
    EXPECT_EQ(IPManager::GetIP(ADDRESSFAM::IPv4), "10.44.0.7");
    EXPECT_EQ(IPManager::GetIP(ADDRESSFAM::IPv6), "fe80::1c2d");
    device.ipv6Supported = false;
    EXPECT_EQ(IPManager::GetIP(ADDRESSFAM::IPv6), "") << "no IPv6 on the system: no value";
    EXPECT_EQ(IPManager::GetIP(ADDRESSFAM::IPv4), "10.44.0.7");
}

TEST_F(IPManagerTest, NoAddressOfTheFamilyGivesTheEmptyText) {
    device.addresses = {{"wlan0", InterfaceKind::Wireless, AddressFamily::IPv6, "2001:db8::5", ""}};
    EXPECT_EQ(IPManager::GetIP(ADDRESSFAM::IPv4), "");
    device.addresses.clear();
    EXPECT_EQ(IPManager::GetIP(ADDRESSFAM::IPv6), "");
}

TEST(SystemNetworkAddressesTest, ListsNumericAddressesOfTheirOwnFamily) {
    engine::SystemNetworkAddresses system;
    bool loopbackSeen = false;
    for (const auto& address : system.List()) {
        SCOPED_TRACE(address.interfaceName + " " + address.address);
        unsigned char bytes[16];
        const int family = address.family == AddressFamily::IPv4 ? AF_INET : AF_INET6;
        EXPECT_EQ(inet_pton(family, address.address.c_str(), bytes), 1);
        loopbackSeen |= address.kind == InterfaceKind::Loopback && address.address == "127.0.0.1";
    }
    EXPECT_TRUE(loopbackSeen) << "every Linux machine has 127.0.0.1 on its loopback";
}

}  // namespace
}  // namespace tolvani
