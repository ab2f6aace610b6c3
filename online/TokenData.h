#pragma once

#include <array>
#include <string>

namespace tolvani {

// One entry of a token list ("tokens" of "make_diceroll" and "tokenList"): a user and the path
// index of each of his four tokens (-1 at home, 56 finished).
struct TokenData {
    std::string userId;
    std::array<int, 4> tokenTiles{};
};

}  // namespace tolvani
