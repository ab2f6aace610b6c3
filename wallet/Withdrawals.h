#pragma once
// The withdrawal panel of the title screen: its four payout forms (bank, Paytm, PhonePe, Google
// Pay), their requests to "/withdrawal_request", and the withdrawal history.
//
// It reaches the rest of the title screen only through its `WalletHost`: the request core, the
// refresh, and the wallet model, where a refusal for a missing identity document asks for one. Its sequences run on the scene's routines, so leaving the
// scene stops them. Only the web API's answers change a balance: a placed request refreshes the
// user record, nothing here lowers `WINAMOUNT` itself.

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Behaviour.h"
#include "engine/Elements.h"
#include "engine/Routine.h"
#include "wallet/WithdrawalForm.h"

namespace tolvani {

class WalletHost;

// One row of the withdrawal history.
struct WRecords {
    engine::Element* Parent = nullptr;
    engine::Text* txtno = nullptr;
    engine::Text* txtdatetime = nullptr;
    engine::Text* txtmode = nullptr;
    engine::Text* txtamount = nullptr;
    engine::Text* txtstatus = nullptr;
};

class Withdrawals : public engine::Behaviour {
public:
    explicit Withdrawals(WalletHost& host) : host_(host) {}

    static inline Withdrawals* Instance = nullptr;
    void OnEnable() override { Instance = this; }
    void OnDisable() override {
        if (Instance == this) Instance = nullptr;
    }

    engine::Element* WithdrwalUI = nullptr;
    engine::Element* WithdrwalBankUI = nullptr;
    engine::InputField* inpbankamount = nullptr;
    engine::InputField* inpacconntno = nullptr;
    engine::InputField* inpaccountname = nullptr;
    engine::InputField* inpbankname = nullptr;
    engine::InputField* inpifsccode = nullptr;
    engine::InputField* inpbrnachcode = nullptr;
    engine::Text* txtWithrawaBankInfo = nullptr;
    engine::Element* WithdrwalPaytmUI = nullptr;
    engine::InputField* inppaytmamount = nullptr;
    engine::InputField* inppaytmmonum = nullptr;
    engine::Text* txtWithrawaPaytmInfo = nullptr;
    engine::Element* WithdrwalPhonepayUI = nullptr;
    engine::InputField* inpphonepayamount = nullptr;
    engine::InputField* inpphonepayMob = nullptr;
    engine::InputField* inpPhonepayUPI = nullptr;
    engine::Text* txtWithdrealPhonepayInfo = nullptr;
    engine::Element* WithdrwalGooglepayUI = nullptr;
    engine::InputField* inpGooglepayamount = nullptr;
    engine::InputField* inpGooglepayMob = nullptr;
    engine::InputField* inpGooglepayUPI = nullptr;
    engine::Text* txtWithdrealGooglepayInfo = nullptr;

    engine::Element* MyWithdrwalUI = nullptr;
    engine::Element* WithdrwalParent = nullptr;
    // Builds one history row under the list's container.
    std::function<WRecords(engine::Element& parent)> WithdrwalPrefab;
    std::vector<WRecords> WithdrwalElements;

    void Action_Open_Withdrwal();
    void Action_Close_Withdrwal();
    void Action_Open_Bank_With();
    void Action_Open_Paytm_With();
    void Action_Open_Phonepay_With();
    void Action_Open_GooglePay_With();
    void Action_Close_Bank_With();
    void Action_Close_Paytm_With();
    void Action_Close_Phonepay_With();
    void Action_Close_GooglePay_With();
    void Action_Withdrwal_Bank_Requrest();
    void Action_Withdrwal_Paytm_Requrest();
    void Action_Withdrwal_PhonePay_Requrest();
    void Action_Withdrwal_GooglePay_Requrest();
    void Action_Upload_Doc();
    void Action_Withdrwal_Rec_Open();
    void Action_Withdrwal_Rec_Close();

    // Fills one history row from one record; values of the wrong kind show as empty text.
    static void SetWithdrwalData(const WRecords& wrecords, const nlohmann::json& data);
    // "created_at" (milliseconds since 1970, as text) in the device's local time, as
    // "dd/MM/yyyy hh:mm tt"; empty when it is not such a number.
    static std::string HistoryTime(const nlohmann::json& createdAt);

private:
    engine::Routine Withdrwal_Bank_Proccess();
    engine::Routine Withdrwal_Paytm_Proccess();
    engine::Routine Withdrwal_PhonePay_Proccess();
    engine::Routine Withdrwal_GooglePay_Proccess();
    engine::Routine WithdrawalProcess(PayoutMethod method);
    engine::Routine LoadMyWithdrwal();
    void ShowHistory(const nlohmann::json& records);

    WithdrawalForm FormOf(PayoutMethod method) const;
    engine::Text* InfoOf(PayoutMethod method) const;
    engine::Element* PanelOf(PayoutMethod method) const;
    void ClearForm(PayoutMethod method);
    // Starts one of the request sequences as this behaviour's own.
    void Run(engine::Routine routine, const char* name);

    WalletHost& host_;
};

}  // namespace tolvani
