#pragma once
// The controller of the online board (scene 3). The match server decides every roll, turn,
// capture, life and rank; this controller joins a table, seats the players with the local seat
// at the bottom, sends what the local user does ("dice_rolled", "move_made") and replays what the
// server relays on the shared match model (board/Match under the server's authority), which is
// the one record of where every token stands.
//
// Handlers are registered on the app's match connection while this behaviour is enabled and go
// with it. Every payload is checked before it changes anything: a payload that is not an object,
// lacks a key, has a key of the wrong form, names a seat, token or value out of range or arrives
// in the wrong phase is logged and ignored, so nothing from the network can draw a token off the
// board. Events for another table are ignored in silence.
//
// The scene builder fills the element fields before the first frame; any may stay null (a test
// that only drives the protocol), and then that part is simply not shown.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "board/BoardView.h"
#include "board/Match.h"
#include "board/Player.h"
#include "board/PlayerUI.h"
#include "board/SetChild.h"
#include "board/TokenWalker.h"
#include "board/TurnTimer.h"
#include "engine/Behaviour.h"
#include "engine/Elements.h"
#include "engine/Log.h"
#include "engine/Routine.h"
#include "net/Subscription.h"
#include "online/DiceVerifier.h"
#include "online/MatchLog.h"
#include "online/OnlineConnectionUpkeep.h"
#include "online/Emoji.h"
#include "online/OnlinePlayClasses.h"
#include "online/OnlineSeatsView.h"
#include "online/OnlineTokenPresenter.h"
#include "online/OnlineValuePanel.h"
#include "online/OnlineResults.h"
#include "online/TokenData.h"

namespace tolvani {

namespace net {
class SocketIoClient;
}
class WinLossScreen;

// Where a seat's emoji and chat appear on the online board, indexed like the seat panels.
struct SeatChat {
    engine::Vec2 EmojiPos;                 // where this seat's emoji appear, in EmojiParent
    engine::Element* chatPopUp = nullptr;  // this seat's chat bubble; its text is two levels down
};

// One card of the waiting room.
struct JoinProfile {
    engine::Element* Parent = nullptr;
    engine::Image* profilepic = nullptr;
    engine::Text* txtname = nullptr;
};

class OnLineGameManager : public engine::Behaviour, private OnlineConnectionUpkeep::Board {
public:
    OnLineGameManager();
    ~OnLineGameManager() override;
    OnLineGameManager(const OnLineGameManager&) = delete;
    OnLineGameManager& operator=(const OnLineGameManager&) = delete;

    static constexpr int MAXLIFE = 3;
    static constexpr double kTurnSeconds = 30;
    static constexpr double kJoinTimeOut = 15;
    static constexpr double kPunchSeconds = 0.5;
    static constexpr int kDefaultWait = 120;
    static inline int MYCOLORID = 0;
    static inline OnLineGameManager* Instance = nullptr;

    enum class Phase { Joining, JoinFailed, Waiting, Playing, Over, Leaving };

    // ---- Scene elements (by server seat after SetMySeat; by screen corner before) ----
    // The seat panels both boards show (board/PlayerUI), and each seat's emoji and chat spots.
    std::array<PlayerUI, 4> UIPlayer;
    std::array<SeatChat, 4> seatChat;
    std::array<JoinProfile, 4> joinProfiles;
    // The four tokens drawn in each screen corner, and each corner's 57 path cells.
    std::array<std::array<Player*, 4>, 4> cornerTokens{};
    std::array<std::vector<GridElement*>, 4> cornerWays;
    SetChild* setChild = nullptr;
    // The layer walking tokens are carried on.
    engine::Element* TopUI = nullptr;
    TurnTimer* turnTimer = nullptr;
    engine::Image* GameBoard = nullptr;
    engine::Element* JoinWaitScreen = nullptr;
    engine::Text* txtjoincode = nullptr;
    engine::Text* txtjoinamount = nullptr;
    engine::Text* txtWaitJoinTime = nullptr;
    engine::Element* JoinfaliedUI = nullptr;
    engine::Text* txtJoinfaliedInfo = nullptr;
    engine::Text* txtroomcode = nullptr;
    engine::Text* txtRoomAmount = nullptr;
    engine::Element* ValueSelectionPanel = nullptr;
    engine::Element* valueSelectionContainer = nullptr;
    engine::Element* leftHandle = nullptr;
    engine::Element* rightHandle = nullptr;
    float minScreenX = 0;
    float maxScreenX = 0;
    // How far above the tapped token the value panel opens, in reference units.
    float valuePanelRaise = 110;
    std::array<engine::Button*, 3> dbuttons{};
    // The timer text's colour while a turn runs; a time-out's red lasts only to the next turn.
    engine::Color TimerColor = PlayerUI::kRunningTimerText;
    std::vector<std::string> WinnerSprite{board_view::WinnerSprites().begin(), board_view::WinnerSprites().end()};
    std::string LeftSprite = board_view::kLeftSprite;
    // The results screen both boards share; WinUI and LossUI are its panels.
    WinLossScreen* winLossScreen = nullptr;
    engine::Element* WinUI = nullptr;
    engine::Element* LossUI = nullptr;
    std::array<engine::Text*, 2> txtDiceVerdict{};  // on the win and the loss panel
    engine::Element* ExitUI = nullptr;
    engine::Text* infoTxt = nullptr;
    engine::Element* textHeader = nullptr;
    std::string quitMessage = "Are you sure you \nwant to quit?";
    std::string warningMessage = "Your Opponent \nWill win if you quit";
    engine::Text* LogInfo = nullptr;
    // Hidden; holds Tree() so that automation can compare the boards of two players.
    engine::Text* MatchTree = nullptr;

    // ---- Match state ----
    OnlinePlayClasses::RootObject rootObject;
    int LOCALPLAYERID = 0;
    int roomCode = 0;
    bool IsJoinSuccess = false;
    bool ISSeated = false;
    bool IsJoinwait = false;
    bool ISGameStarted = false;
    int CurrentTurn = -1;
    std::string lastMoveType;
    std::vector<int> DiceArray;
    int UIActivatedPlayer = 0;
    bool SkipTurn = false;
    double yieldDelay = 0.033;
    OnlinePlayClasses::KillElements kills;
    OnlinePlayClasses::GameRanks gameRanks;
    std::optional<OnlineResults> results;
    std::vector<std::string> toasts;  // every toast shown, in order (also sent to the device)

    // ---- Behaviour ----
    void Start() override;
    void Update(double deltaSeconds) override;
    void OnEnable() override;
    void OnDisable() override;

    // ---- Join and seating ----
    void JoinTable();
    void JoinPublicTabel();
    void SetColors();
    void SetMySeat();
    void SetPlayerUI();
    // Downloads a picture into the seat's panel and waiting card; a failed download leaves both.
    void LoadProfilePic(const std::string& url, int seat);
    void InBetWeen();
    void SetTokens(const std::vector<TokenData>& tokenList);
    // Voice chat of a private room: joins the room's channel with the local user's "agora_token"
    // and "numeric_id" from the table snapshot (the join reply or a rejoin), and leaves it.
    void JoinVoiceChannel();
    // A rejoin after a restart finds the title screen's mode unset: the snapshot's room type tells
    // it again, and with it whether the room has voice and the mute button.
    void TakeGameModeFromSnapshot();
    void LeaveVoiceChannel();
    void Action_Open_Exit();
    void Action_Close_Exit();
    void Action_Exit_Yes();
    void Action_Back();

    // ---- Turn flow ----
    void DiceThrow(int seat);
    void Action_MovePlayer(int token);
    void Action_DButton_Move(int value);
    void StartTimer(int seat, double seconds);
    void StopTimer();
    void AutoTurnManager();
    void SkipCheck();
    // A token of `seat` can move `value` under the rule both boards use.
    bool CanMove(int seat, int token, int value) const;

    // ---- Event handlers (the payload as received) ----
    void OnplayerJoin(const nlohmann::json& data);
    void OnplayerLeft(const nlohmann::json& data);
    void OnstartGame(const nlohmann::json& data);
    void OnGameAbort(const nlohmann::json& data);
    void NewOnMakeDiceRoll(const nlohmann::json& data);
    void NewOnDiceRolled(const nlohmann::json& data);
    void NewOnMakeMove(const nlohmann::json& data);
    void NewOnMoveMade(const nlohmann::json& data);
    void Ontoken_killed(const nlohmann::json& data);
    void Oncomplete_turn(const nlohmann::json& data);
    void Onend_game(const nlohmann::json& data);
    void Onlife_deduct(const nlohmann::json& data);
    void OnTokenListReceived(const nlohmann::json& data);
    void disconnect(const nlohmann::json& data);

    // ---- Connection upkeep (its own class) and rejoin (OnlineRejoin.cpp) ----
    using InternetStatus = OnlineConnectionUpkeep::InternetStatus;
    OnlineConnectionUpkeep& Upkeep() { return upkeep_; }
    // Rejoin snapshots placed so far (for tests and the rejoin-time benchmark).
    int rejoinsPlaced = 0;

    void OnApplicationPause(bool paused) override { upkeep_.OnApplicationPause(paused); }
    void OnApplicationFocus(bool focused) override { upkeep_.OnApplicationFocus(focused); }
    void GoInBackground() { OnApplicationPause(true); }
    void ComeInForground() { OnApplicationPause(false); }
    void BackgroundJoinPreviousGame();
    void OnSceneReloadJoinPreviousGame();
    void RequestForTokenList();

    // ---- Emoji, chat and share (OnlineEmojiChat.cpp) ----
    // The match server's own limit, which it counts in UTF-16 units (its string length).
    static constexpr std::size_t kMaxChatLength = 500;
    static constexpr const char* kChatTooLong = "Message too long";
    static constexpr double kBubbleSeconds = 5;
    // Emoji on screen at once; a flood of relayed emoji beyond it is dropped, not drawn.
    static constexpr std::size_t kMaxEmojiShown = 24;
    engine::Element* EmojiUI = nullptr;
    std::vector<OnlinePlayClasses::Emoji> Emojis;
    engine::Element* EmojiParent = nullptr;
    engine::Element* MessagePanel = nullptr;
    engine::InputField* messageInput = nullptr;
    // Where the board's picture is written before it is shared (the app's cache folder).
    std::string shareFolder;
    void Action_Emoji_Open();
    void Action_Emoji_Close();
    void Action_Emoji_Send(int index);
    void OpenMessageBox();
    void SentMessage();
    void OnShareButtonClick();
    void Onreceived_emoji(const nlohmann::json& data);
    void OnReceivedMessage(const nlohmann::json& data);
    // A new emoji of `Emojis[index]` rising from the seat's EmojiPos.
    void ShowEmoji(int seat, int index);
    // The seat's bubble shows `text` and is hidden again kBubbleSeconds later.
    void ShowChat(int seat, const std::string& text);
    void HideChat(int seat);

    // ---- State for tests and the results screen ----
    Phase CurrentPhase() const { return phase_; }
    const Match& Model() const { return match_; }
    bool Available(int seat) const { return seat >= 0 && seat < 4 && available_[seat]; }
    bool ISWin(int seat) const { return seat >= 0 && seat < 4 && won_[seat]; }
    int Life(int seat) const { return seat >= 0 && seat < 4 ? lives_[seat] : 0; }
    // The screen corner (0 bottom-left, clockwise) where server seat `seat` sits.
    int CornerOf(int seat) const { return ((seat - LOCALPLAYERID) % 4 + 4) % 4; }
    int ColorOf(int seat) const { return (MYCOLORID + CornerOf(seat)) % 4; }
    bool DiceClickable() const { return diceClickable_; }
    bool TimerRunning() const;
    std::string TimerText(int seat) const { return seats_.TimerText(seat); }
    bool TokenTappable(int seat, int token) const { return seats_.Tappable(seat, token); }
    // The shown history slots of a seat, in order.
    std::vector<int> History(int seat) const { return seats_.History(seat); }
    // The values the value panel offers, empty while it is hidden.
    std::vector<int> ValueChoices() const;
    // Where every token stands, one line per seat: the text two boards compare.
    std::string Tree() const;
    // A token of `seat` is being shown entering, walking or going home; the model already has it
    // where the move ends.
    bool TokenMoving(int seat, int token) const { return tokens_.Moving(seat, token); }
    bool AnyTokenMoving() const { return tokens_.AnyMoving(); }
    // Where the board writes the match's log (online/MatchLog.h) from its join on, replacing the
    // last one; empty writes none. The app keeps it in its data folder for a replay.
    static inline std::string matchLogPath;
    // Where the rolls and the revealed seed were checked; set at the end of the match.
    std::optional<DiceVerdict> diceVerdict;
    // Random choices of the automatic move; a test seeds them.
    std::mt19937& Random() { return random_; }

private:
    net::SocketIoClient* Client() const;
    void Subscribe(const char* event, void (OnLineGameManager::*handler)(const nlohmann::json&));
    // Logs and returns false when the event may not act now or its payload is not for this table.
    bool ForThisTable(const char* event, const nlohmann::json& data) const;
    static void Reject(const char* event, const std::string& why);
    void Log(const std::string& line);
    // Builds the line only when it is written somewhere: payload dumps cost a frame's share.
    template <typename Make>
    void LogLazy(Make&& make) {
        if (engine::Log::Enabled() || LogInfo) Log(make());
    }
    bool GameEventsMayGo(const char* event) const;
    void Toast(const std::string& text);
    void LoadTitle();
    void OnJoinReply(const nlohmann::json& reply, bool privateJoin);
    void ShowJoinFailed(const std::string& text);
    void PlaceToken(int seat, int token, int index);
    void ShowOnlyDice(int seat);
    // A turn shown for `seat`: its queue in the history, its timer started and only its shown.
    void PresentTurn(int seat);
    void RemoveDice(int value);
    void HideValuePanel();
    void ShowValuePanel();
    // Everything a match leaves on the board, cleared for the next one.
    void ResetMatchView();
    // The device vibrates at the start of the local player's turn when the setting is on.
    void VibrateForTurn();
    // Applies a move to the model and the board; false when the rules refuse it.
    bool ApplyMove(int seat, int token, int value);
    void SendMove(int token, int value, std::function<void()> onAck);
    void ShowResults();

    // What the connection upkeep asks of the board.
    bool Seated() const override { return IsJoinSuccess; }
    void Unseat() override { IsJoinSuccess = false; }
    bool Started() const override { return ISGameStarted; }
    bool Closing() const override { return phase_ == Phase::Leaving || phase_ == Phase::Over; }
    bool Leaving() const override { return phase_ == Phase::Leaving; }
    void Rejoin() override { BackgroundJoinPreviousGame(); }
    void LeaveToTitle() override { LoadTitle(); }

    // Rejoin (OnlineRejoin.cpp).
    enum class RejoinScene { Running, Fresh };
    void SendJoinPrevious(RejoinScene scene);
    void OnJoinPreviousReply(const nlohmann::json& reply, RejoinScene scene);
    void RestoreTurn(const std::vector<int>& queue, RejoinScene scene);

    engine::Routine StartSequence();
    engine::Routine JoinTimeOut();
    engine::Routine WaitingTimeOut(int seconds);
    engine::Routine Timer(int seat, double duration);
    engine::Routine LocalMoveProcess();
    engine::Routine AutoMove();
    engine::Routine LocalDiceAnimation(int seat, int value);
    engine::Routine DiceAnimation(int seat, int value);
    engine::Routine RollFaces(int seat, int value);
    engine::Routine Later(double seconds, std::function<void()> action);
    void SubscribeEmojiChat();
    // The text element of a chat bubble: the first child of its first child.
    static engine::Text* BubbleText(engine::Element* bubble);
    engine::Routine BubbleTimeOut(engine::Weak<engine::Element> bubble);
    engine::Routine ShareBoard();

    Match match_;
    // Acknowledgements may come after the scene is gone; they check this first.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
    Phase phase_ = Phase::Joining;
    bool privateJoin_ = false;
    std::array<bool, 4> available_{};
    std::array<bool, 4> won_{};
    std::array<int, 4> lives_{MAXLIFE, MAXLIFE, MAXLIFE, MAXLIFE};
    // The seats' glow, dice, timer text, history and lives as shown.
    OnlineSeatsView seats_{UIPlayer, cornerTokens, LOCALPLAYERID};
    // A "move_made" waits for its acknowledgement.
    bool moveInFlight_ = false;
    // Own texts shown so far: a late refusal takes down only the bubble of its own text.
    int ownChatShown_ = 0;
    bool diceClickable_ = false;
    std::mt19937 random_{std::random_device{}()};
    // The rolling pictures have their own generator: how a roll looks never changes the automatic
    // move's choices.
    std::mt19937 faces_{std::random_device{}()};
    DiceVerifier verifier_;
    // Opened at the join's answer, so a board that never sits at a table keeps the last match's.
    std::unique_ptr<MatchLogWriter> matchLog_;
    double matchLogStart_ = 0;
    void StartMatchLog();
    void Acknowledged(const char* event, const nlohmann::json& reply);
    OnlineValuePanel valuePanel_{*this, {ValueSelectionPanel, valueSelectionContainer, leftHandle, rightHandle, minScreenX,
                                         maxScreenX, valuePanelRaise, dbuttons}};
    // Token moves as the players see them: the model has each move already.
    OnlineTokenPresenter tokens_{*this, {cornerTokens, cornerWays, setChild, TopUI, UIPlayer}, match_, seats_, LOCALPLAYERID};
    OnlineConnectionUpkeep upkeep_{*this, *this};
    std::vector<net::Subscription> subscriptions_;
    engine::RoutineHandle timer_;
    engine::RoutineHandle waiting_;
    engine::RoutineHandle joinTimeOut_;
    engine::RoutineHandle move_;
    engine::RoutineHandle skipCheck_;
    // Ends the local move decision and its pending skip check.
    void StopMoveDecision();
    engine::RoutineHandle localDiceAnimationRoutine;
};

// Adds the voice chat and its mute button to the online board's top bar (online/OnlineVoice.cpp).
void BuildVoiceChat(engine::Element& topBar);

// Builds scene 3: the board, the seat panels, the waiting room, the join-failed panel, the value
// panel and the results.
void BuildOnlineBoardScene(engine::Scene& scene);
// Adds the emoji picker, the chat panel, the seats' bubbles and emoji layer and the bar of emoji,
// chat and share buttons to scene 3 (OnlineEmojiChatScene.cpp).
void BuildEmojiChat(engine::Element& root, OnLineGameManager& manager);

// The scene's status listeners: "Reconnecting..." while the connection counts as lost, hidden
// again when it is back (only that notice: an indicator another wait put up stays).
void AddConnectionNotices(OnlineConnectionUpkeep& upkeep);

}  // namespace tolvani
