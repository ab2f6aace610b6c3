/*
 * Reads a saved log, plays its received payloads through a fresh dice verifier and turns the
 * verdict into an exit code and a printable report. An unreadable log returns before the verifier
 * is made.
 */
#include "online/MatchLogCheck.h"

#include "online/DiceVerifier.h"
#include "online/MatchLog.h"

namespace tolvani {

MatchLogCheck CheckMatchLog(const std::string& path) {
    const MatchLogReadResult log = MatchLogReader::ReadFile(path);
    if (!log.error.empty()) return {2, "unreadable: " + log.error + "\n"};
    DiceVerifier verifier;
    // Order matters: the verifier treats a roll differently when it comes before the commitment.
    for (const MatchLogEntry& entry : log.entries) {
        // What the player sent says nothing of the dice.
        if (entry.kind == MatchLogEntry::Kind::Event) verifier.OnEvent(entry.name, entry.payload);
        else if (entry.kind == MatchLogEntry::Kind::Acknowledgement) verifier.OnAcknowledgement(entry.name, entry.payload);
    }
    const DiceVerdict verdict = verifier.Verdict();
    // The room stays empty if no table snapshot named one, and the report then starts without the
    // prefix.
    const std::string room = verifier.Room().empty() ? "" : "room " + verifier.Room() + ": ";
    switch (verdict.kind) {
    case DiceVerdictKind::Verified: return {0, room + "dice verified. " + verdict.reason + "\n"};
    case DiceVerdictKind::Mismatch: {
        std::string report = room + "dice NOT as committed. " + verdict.reason + "\n";
        // Empty when the seed or commitment itself is wrong, so the report is then a single line.
        for (const WrongRoll& roll : verdict.wrongRolls)
            report += "  roll " + std::to_string(roll.rollNumber) + ", seat " + std::to_string(roll.seat) + ": shown " +
                      std::to_string(roll.shown) + ", seed gives " + std::to_string(roll.expected) + "\n";
        return {1, report};
    }
    case DiceVerdictKind::NotVerifiable: break;
    }
    return {3, room + "dice not verifiable. " + verdict.reason + "\n"};
}

}  // namespace tolvani
