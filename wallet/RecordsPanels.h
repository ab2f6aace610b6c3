#pragma once
// The my-account area of the title screen: game records, transactions with their detail panel,
// referral records, the refer panel with the user's referral code, and the contact panel.
// Each list shows the web API's history of the signed-in account and scrolls through any
// number of rows (wallet/RecordList.h).

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Behaviour.h"
#include "engine/Elements.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "wallet/RecordList.h"

namespace tolvani {

class WalletHost;

struct GRecords {
    engine::Element* Parent = nullptr;
    engine::Text* txtgamecode = nullptr;
    engine::Text* txtmatchamount = nullptr;
    engine::Text* txtwinlossamount = nullptr;
    engine::Text* txtdatetime = nullptr;
};

struct TRecords {
    engine::Element* Parent = nullptr;
    engine::Text* txtNo = nullptr;
    engine::Text* txtDatetime = nullptr;
    engine::Text* txtCreditDebit = nullptr;
    engine::Text* txtStatus = nullptr;
    engine::Button* btnview = nullptr;
};

struct RRecords {
    engine::Element* Parent = nullptr;
    engine::Text* txtno = nullptr;
    engine::Text* txtplayernameid = nullptr;
    engine::Text* txtmatches = nullptr;
    engine::Text* txtamount = nullptr;
};

class AccountRecords : public engine::Behaviour {
public:
    static constexpr float kRowHeight = 110;
    static constexpr float kRowSpacing = 10;

    explicit AccountRecords(WalletHost& host) : host_(host) {}

    engine::Element* MyAccountUI = nullptr;
    engine::Element* RecordUI = nullptr;
    engine::ScrollList* RecordParent = nullptr;
    std::vector<GRecords> RecordsElement;
    engine::Element* MyTransactionUI = nullptr;
    engine::ScrollList* TransParent = nullptr;
    std::vector<TRecords> TransacationElements;
    std::vector<nlohmann::json> TransactionRecord;
    engine::Element* TransDetailUI = nullptr;
    engine::Text* txttransType = nullptr;
    engine::Text* txttransStatus = nullptr;
    engine::Text* txttrnasamount = nullptr;
    engine::Text* txttransmainamount = nullptr;
    engine::Text* txttranswinamount = nullptr;
    engine::Element* MyRefralUI = nullptr;
    engine::ScrollList* ReferParent = nullptr;
    std::vector<RRecords> RefralElements;
    engine::Element* ReferUI = nullptr;
    std::vector<engine::Text*> txtmyrefercode;
    engine::Element* ContactUSUI = nullptr;
    // Shown in a list's place when it has no rows.
    engine::Text* recordsEmpty = nullptr;
    engine::Text* transEmpty = nullptr;
    engine::Text* referEmpty = nullptr;

    void Update(double deltaSeconds) override;

    void Action_MyAccount_Open();
    void Action_MyAccount_Close();
    void Action_Records_Open();
    void Action_Records_Close();
    void Action_MyTrans_Open();
    void Action_MyTrans_Close();
    void Action_TransDetail_Open(std::size_t id);
    void Action_TransDetail_Close();
    void Action_Refral_Open();
    void Action_Refral_Close();
    void Action_ReferUI_Open();
    void Action_ReferUI_Close();
    void SetReferCode();
    void Action_ShareReferCode();
    void Action_RoomClick();
    void Action_Open_ContacUs();
    void Action_Close_ContactUs();
    void Action_Make_Call();
    void Action_Make_Email();

    static void SetGameData(GRecords& grecords, const nlohmann::json& data);
    static void SetTransactionData(TRecords& trecords, const nlohmann::json& data);
    static void SetRefrealData(RRecords& records, const nlohmann::json& data);

    // The records each list shows, in display order.
    const std::vector<nlohmann::json>& GameRecordsShown() const { return gameRecords_; }
    const std::vector<nlohmann::json>& ReferralsShown() const { return referrals_; }
    wallet::RecordList* GameList() const { return gameList_.get(); }
    wallet::RecordList* TransList() const { return transList_.get(); }
    wallet::RecordList* ReferList() const { return referList_.get(); }

    // Made by the builder once the panels exist.
    void AttachLists();

private:
    engine::Routine LoadGameRecords();
    engine::Routine LoadMyransaction();
    engine::Routine LoadRefral();
    void Tap();
    void ShowToast(const std::string& text);

    WalletHost& host_;
    std::vector<nlohmann::json> gameRecords_;
    std::vector<nlohmann::json> referrals_;
    std::unique_ptr<wallet::RecordList> gameList_;
    std::unique_ptr<wallet::RecordList> transList_;
    std::unique_ptr<wallet::RecordList> referList_;
};

// Adds the account area's panels to the title scene and the "My Account" button to its lobby.
void BuildRecordsPanels(engine::Scene& scene);
// Scene 1 as the game builds it: the title screen, the wallet's money panels and the account area.
void BuildTitleSceneWithWallet(engine::Scene& scene);
std::vector<std::string> WalletTitleSceneSprites();

}  // namespace tolvani
