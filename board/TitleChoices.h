#pragma once
// The choices the title screen hands to a board scene. They are statics of the title screen;
// they live here, below both board scenes and the title screen, so that a board can read them
// without depending on the front end. TitleScreen inherits them, so code writes
// TitleScreen::NoOfPlayer as everywhere else.

#include <string>

namespace tolvani {

enum class GAMEMODE { AIMODE = 0, LOCAL = 1, ONLINE = 2, PRIVATE = 3 };

struct TitleScreenChoices {
    static inline GAMEMODE GameMode = GAMEMODE::AIMODE;
    static inline int NoOfPlayer = 2;
    static inline int BatAmount = 0;
    static inline int LocalColor = 0;
    static inline std::string RoomCode;
    static inline bool ISRandomJoin = false;
    static inline int RandomJoinPlayer = 0;
    static inline int RandomJoinAmount = 0;
    static inline bool AlreadyJoined = false;
};

}  // namespace tolvani
