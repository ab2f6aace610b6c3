// IPManager's address choice over a settable set of interfaces, and the system backend.

#include "services/IPManager.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "engine/Log.h"
#include "engine/headless/HeadlessApp.h"

namespace tolvani {
namespace {

using engine::AddressFamily;
using engine::InterfaceKind;

// A device whose interfaces the test sets.
struct SettableDevice {
    std::vector<engine::InterfaceAddress> addresses;
    // The lambda reads addresses at call time, so a test can replace the list after construction
    // without rebuilding network. addresses is declared first, so it already exists should network
    // ask for the list while it is being built. The captured this ties the lambda to this very
    // object: in a copy it would still read the list of the original.
    engine::NetworkAddress network{[this] { return addresses; }};
};

class IPManagerTest : public ::testing::Test {
protected:
    void SetUp() override { IPManager::SetSource(&device.network); }
    // SetSource takes a bare pointer into this fixture. GoogleTest calls TearDown before it
    // destroys the fixture, so IPManager lets go of the device while it still exists.
    void TearDown() override { IPManager::SetSource(nullptr); }
    SettableDevice device;
};

engine::InterfaceAddress Entry(const char* name, InterfaceKind kind, AddressFamily family, const char* address,
                               const char* gateway = "") {
    engine::InterfaceAddress entry;
    entry.interfaceName = name;
    entry.kind = kind;
    entry.family = family;
    entry.address = address;
    // Derived from kind, so the two fields agree in each entry made here.
    entry.loopback = kind == InterfaceKind::Loopback;
    entry.gateway = gateway;
    return entry;
}

TEST_F(IPManagerTest, TheLastAddressOfTheAskedFamilyInTheSystemsOrderWins) {
    device.addresses = {
        Entry("lo", InterfaceKind::Loopback, AddressFamily::IPv4, "127.0.0.1"),
        Entry("lo", InterfaceKind::Loopback, AddressFamily::IPv6, "::1"),
        Entry("wlan0", InterfaceKind::Wireless, AddressFamily::IPv4, "192.168.1.23", "192.168.1.1"),
        Entry("wlan0", InterfaceKind::Wireless, AddressFamily::IPv6, "fe80::1c2d"),
        Entry("rmnet0", InterfaceKind::Other, AddressFamily::IPv4, "10.44.0.7"),
    };
    EXPECT_EQ(IPManager::GetIP(ADDRESSFAM::IPv4), "10.44.0.7");
    EXPECT_EQ(IPManager::GetIP(ADDRESSFAM::IPv6), "fe80::1c2d");
    // The list still holds both IPv6 entries, so the empty answer comes from this flag alone. The
    // IPv4 check after it shows that the flag leaves the other family untouched.
    device.network.supportsIPv6 = false;
    EXPECT_EQ(IPManager::GetIP(ADDRESSFAM::IPv6), "") << "no IPv6 on the system: no value";
    EXPECT_EQ(IPManager::GetIP(ADDRESSFAM::IPv4), "10.44.0.7");
}

// Two ways to find nothing: a list that has entries, but of the other family, and a list with no
// entries at all.
TEST_F(IPManagerTest, NoAddressOfTheFamilyGivesTheEmptyText) {
    device.addresses = {Entry("wlan0", InterfaceKind::Wireless, AddressFamily::IPv6, "2001:db8::5")};
    EXPECT_EQ(IPManager::GetIP(ADDRESSFAM::IPv4), "");
    device.addresses.clear();
    EXPECT_EQ(IPManager::GetIP(ADDRESSFAM::IPv6), "");
}

TEST_F(IPManagerTest, TheSceneStartLogsOnlyWirelessAndWiredInterfaces) {
    device.addresses = {
        Entry("lo", InterfaceKind::Loopback, AddressFamily::IPv4, "127.0.0.1"),
        Entry("wlan0", InterfaceKind::Wireless, AddressFamily::IPv4, "192.168.1.23", "192.168.1.1"),
        Entry("eth0", InterfaceKind::Wired, AddressFamily::IPv6, "2001:db8::7"),
        Entry("tun0", InterfaceKind::Other, AddressFamily::IPv4, "10.8.0.2"),
    };
    std::string logged;
    engine::Log::SetEnabled(true);
    // Each message gets a newline, so the expected texts below match whether an interface is
    // logged as one message of three lines or as three messages. The sink refers to the local
    // string, so it has to be replaced before this function returns.
    engine::Log::SetSinkForTesting([&logged](engine::LogLevel, std::string_view text) { logged.append(text).append("\n"); });
    engine::HeadlessApp app;
    // The test never calls the behaviour itself. What is logged has to come from the scene's start
    // or its first frame.
    app.Application().RegisterScene(0, [](engine::Scene& scene) { scene.Root().Add("IPManager")->AddBehaviour<IPManager>(); });
    app.Application().Start(0);
    app.RunFrame();
    engine::Log::SetSinkForTesting({});
    engine::Log::SetEnabled(false);
    EXPECT_NE(logged.find("Name: wlan0\nGateway: 192.168.1.1\nIP: 192.168.1.23"), std::string::npos) << logged;
    // eth0 was given no gateway, and the empty text is logged as the word none.
    EXPECT_NE(logged.find("Name: eth0\nGateway: none\nIP: 2001:db8::7"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(logged.find("tun0"), std::string::npos);
}

// Reads the real interfaces of the machine, which differ from one to the next, so apart from the
// loopback address it checks only that loopback and kind agree within each entry. The trace names
// the entry that fails.
TEST(SystemNetworkAddressesTest, EntriesSayWhatTheirInterfaceIs) {
    bool loopbackSeen = false;
    for (const auto& address : engine::NetworkAddress::SystemAddresses()) {
        SCOPED_TRACE(address.interfaceName + " " + address.address);
        EXPECT_EQ(address.loopback, address.kind == InterfaceKind::Loopback);
        loopbackSeen |= address.kind == InterfaceKind::Loopback && address.address == "127.0.0.1";
    }
    EXPECT_TRUE(loopbackSeen) << "every Linux machine has 127.0.0.1 on its loopback";
}

bool HasLoopbackAddress(const engine::NetworkAddress& network) {
    const auto& list = network.Addresses();
    return std::any_of(list.begin(), list.end(), [](const auto& entry) { return entry.address == "127.0.0.1"; });
}

// In a network namespace of its own (a child process, so the machine's network is not touched),
// the list is read once while nothing changes, and again as soon as the loopback comes up.
// Exit codes: 0 as expected, 77 no namespace to be had, others say which step failed.
int ReadsOnlyOnAnnouncedChanges() {
    // This has to come before the NetworkAddress is made, so that its first read already sees the
    // new namespace and not the machine's interfaces. Without the needed privilege unshare fails,
    // and the test is skipped instead of failed.
    if (unshare(CLONE_NEWNET) != 0) return 77;
    engine::NetworkAddress network;
    if (network.Reads() != 1) return 2;
    if (HasLoopbackAddress(network)) return 3;  // a new namespace's loopback is down
    // A thousand refreshes against a count that must stay at 1: a Refresh that read the list each
    // time would end at 1001.
    for (int i = 0; i < 1000; ++i) network.Refresh();
    if (network.Reads() != 1) return 4;
    // The shell and ip inherit this process's namespace, so the lo they bring up is the new one. A
    // missing ip command also gives a non-zero result and leads to a skip.
    if (std::system("ip link set lo up") != 0) return 77;
    network.Refresh();
    if (!HasLoopbackAddress(network)) return 5;
    // At least two, not exactly two, since bringing an interface up may lead to more than one
    // read. The count reached here becomes the baseline for the second quiet stretch.
    if (network.Reads() < 2) return 6;
    const std::size_t afterChange = network.Reads();
    for (int i = 0; i < 1000; ++i) network.Refresh();
    if (network.Reads() != afterChange) return 7;
    return 0;
}

TEST(SystemNetworkAddressesTest, TheListIsReadAgainOnlyWhenTheKernelAnnouncesAChange) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without running exit handlers or flushing the output buffers copied
    // from the parent, so nothing of the parent's test report is printed twice.
    if (child == 0) _exit(ReadsOnlyOnAnnouncedChanges());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this is settled before WEXITSTATUS is used.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no network namespace of our own here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2 first read, 3 loopback up at start, 4 read without a change, "
                                         "5 change not seen, 6 not read again, 7 read again after the change";
}

}  // namespace
}  // namespace tolvani
