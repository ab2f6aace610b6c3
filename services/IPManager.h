#pragma once
// The device's current IP address, which the online board compares across network changes to
// tell a real change of network from a short drop.
//
// As a behaviour on a scene, it writes every wireless and wired interface's gateway and addresses
// to the development log when the scene starts; that is all it does there.
//
// The addresses come from a NetworkAddress: the system's unless a test sets one.
// Frame thread only.

#include <string>

#include "engine/Behaviour.h"
#include "engine/NetworkAddress.h"

namespace tolvani {

enum class ADDRESSFAM { IPv4 = 0, IPv6 = 1 };

class IPManager : public engine::Behaviour {
public:
    // The text of the last address of the asked family in the system's order, or "" when there
    // is none or when IPv6 is asked of a system without it.
    static std::string GetIP(ADDRESSFAM Addfam);

    // Replaces the source of addresses; null goes back to the system's.
    static void SetSource(engine::NetworkAddress* source);

    void Start() override;

private:
    static engine::NetworkAddress& Source();
    static inline engine::NetworkAddress* source_ = nullptr;
};

}  // namespace tolvani
