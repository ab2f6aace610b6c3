/*
 * Drives a withdrawal from the tapped button to the server's answer, and shows the list of past
 * withdrawals. Button handlers open and close panels directly, while anything that needs the
 * network runs as a routine. The four request routines differ only in the payout method they hand
 * to one shared sequence, which reads the fields, checks them, posts them and turns the reply into
 * text, a toast or a request for an identity document. The history routine fetches the records,
 * then fills rows that are kept and reused from one opening to the next. Both sequences put up the
 * same loading indicator, which has to be taken down again when the reply is handled.
 */
#include "wallet/Withdrawals.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "frontend/ApiReply.h"
#include "frontend/WalletHost.h"
#include "ui/Toast.h"
#include "services/GameDefaults.h"
#include "services/SoundManager.h"
#include "ui/OrvuHud.h"
#include "ui/UiLook.h"

namespace tolvani {

namespace {

using nlohmann::json;

constexpr const char* kLoading = "Loading...";

void Tap() {
    if (SoundManager* sound = SoundManager::Instance()) sound->PlayTapSound();
}
// These small helpers accept null because the element pointers start out null in the class, so a
// panel built without some element skips that step instead of crashing.
void Show(engine::Element* element, bool shown) {
    if (element) element->SetActive(shown);
}
void SetInfo(engine::Text* text, const std::string& value) {
    if (text) text->SetText(value);
}
// A field that was not built reads as empty text, so the form check sees it just like a field left
// blank.
std::string TextOf(const engine::InputField* field) { return field ? field->TextValue() : std::string(); }
void Empty(engine::InputField* field) {
    if (field) field->SetTextWithoutNotify("");
}
void HudShow() {
    if (OrvuHud::Instance) OrvuHud::Instance->ShowHud(kLoading);
}
void HudHide() {
    if (OrvuHud::Instance) OrvuHud::Instance->HudHide();
}

// What a history record's value shows: a text as it is, a number as its shortest decimal text.
std::string ShownValue(const json& record, const char* key) {
    if (!record.is_object()) return {};
    auto it = record.find(key);
    if (it == record.end()) return {};
    // The kind is tested first because get<std::string>() throws on a value that is not a string.
    // Null, booleans, arrays and objects fall through to empty text.
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
    return {};
}


}  // namespace

// ---- Panels ----

void Withdrawals::Action_Open_Withdrwal() {
    Tap();
    Show(WithdrwalUI, true);
}

void Withdrawals::Action_Close_Withdrwal() {
    Tap();
    Show(WithdrwalUI, false);
}

// Closing a form leaves its entries in place; opening is what resets them. Clearing comes before
// showing, so the panel appears without the last attempt's entries or message. The other three
// openers follow the same order.
void Withdrawals::Action_Open_Bank_With() {
    Tap();
    ClearForm(PayoutMethod::Bank);
    Show(WithdrwalBankUI, true);
}

void Withdrawals::Action_Open_Paytm_With() {
    Tap();
    ClearForm(PayoutMethod::Paytm);
    Show(WithdrwalPaytmUI, true);
}

void Withdrawals::Action_Open_Phonepay_With() {
    Tap();
    ClearForm(PayoutMethod::PhonePe);
    Show(WithdrwalPhonepayUI, true);
}

void Withdrawals::Action_Open_GooglePay_With() {
    Tap();
    ClearForm(PayoutMethod::GooglePay);
    Show(WithdrwalGooglepayUI, true);
}

// Closing a form hides only that form; the withdrawal panel it was opened from keeps its state.
void Withdrawals::Action_Close_Bank_With() { Tap(), Show(WithdrwalBankUI, false); }
void Withdrawals::Action_Close_Paytm_With() { Tap(), Show(WithdrwalPaytmUI, false); }
void Withdrawals::Action_Close_Phonepay_With() { Tap(), Show(WithdrwalPhonepayUI, false); }
void Withdrawals::Action_Close_GooglePay_With() { Tap(), Show(WithdrwalGooglepayUI, false); }

void Withdrawals::Action_Withdrwal_Bank_Requrest() { Tap(), Run(Withdrwal_Bank_Proccess(), "Withdrwal_Bank_Proccess"); }
void Withdrawals::Action_Withdrwal_Paytm_Requrest() { Tap(), Run(Withdrwal_Paytm_Proccess(), "Withdrwal_Paytm_Proccess"); }
void Withdrawals::Action_Withdrwal_PhonePay_Requrest() {
    Tap(), Run(Withdrwal_PhonePay_Proccess(), "Withdrwal_PhonePay_Proccess");
}
void Withdrawals::Action_Withdrwal_GooglePay_Requrest() {
    Tap(), Run(Withdrwal_GooglePay_Proccess(), "Withdrwal_GooglePay_Proccess");
}

// The document itself is picked and sent from the identity-document pop-up.
void Withdrawals::Action_Upload_Doc() { Tap(); }

// The tap does not show the history panel itself. LoadMyWithdrwal does so once the list has
// arrived, so a failed request leaves the panel closed.
void Withdrawals::Action_Withdrwal_Rec_Open() { Tap(), Run(LoadMyWithdrwal(), "LoadMyWithdrwal"); }
void Withdrawals::Action_Withdrwal_Rec_Close() { Tap(), Show(MyWithdrwalUI, false); }

void Withdrawals::Run(engine::Routine routine, const char* name) { Routines().Start(std::move(routine), this, name); }

// ---- Forms ----

WithdrawalForm Withdrawals::FormOf(PayoutMethod method) const {
    // Only the fields of the chosen method are read; the others stay empty. The result holds
    // copies, so later typing does not change a form already read.
    WithdrawalForm form;
    switch (method) {
    case PayoutMethod::Bank:
        form.amount = TextOf(inpbankamount);
        form.accountNo = TextOf(inpacconntno);
        form.accountName = TextOf(inpaccountname);
        form.bankName = TextOf(inpbankname);
        form.ifscCode = TextOf(inpifsccode);
        break;
    case PayoutMethod::Paytm:
        form.amount = TextOf(inppaytmamount);
        form.mobile = TextOf(inppaytmmonum);
        break;
    case PayoutMethod::PhonePe:
        form.amount = TextOf(inpphonepayamount);
        form.mobile = TextOf(inpphonepayMob);
        form.upiId = TextOf(inpPhonepayUPI);
        break;
    case PayoutMethod::GooglePay:
        form.amount = TextOf(inpGooglepayamount);
        form.mobile = TextOf(inpGooglepayMob);
        form.upiId = TextOf(inpGooglepayUPI);
        break;
    }
    return form;
}

engine::Text* Withdrawals::InfoOf(PayoutMethod method) const {
    switch (method) {
    case PayoutMethod::Bank: return txtWithrawaBankInfo;
    case PayoutMethod::Paytm: return txtWithrawaPaytmInfo;
    case PayoutMethod::PhonePe: return txtWithdrealPhonepayInfo;
    case PayoutMethod::GooglePay: return txtWithdrealGooglepayInfo;
    }
    // Reached only by a value outside the four methods. SetInfo takes the null and does nothing;
    // PanelOf relies on Show in the same way.
    return nullptr;
}

engine::Element* Withdrawals::PanelOf(PayoutMethod method) const {
    switch (method) {
    case PayoutMethod::Bank: return WithdrwalBankUI;
    case PayoutMethod::Paytm: return WithdrwalPaytmUI;
    case PayoutMethod::PhonePe: return WithdrwalPhonepayUI;
    case PayoutMethod::GooglePay: return WithdrwalGooglepayUI;
    }
    return nullptr;
}

void Withdrawals::ClearForm(PayoutMethod method) {
    switch (method) {
    case PayoutMethod::Bank:
        for (engine::InputField* field : {inpbankamount, inpacconntno, inpaccountname, inpbankname, inpifsccode, inpbrnachcode})
            Empty(field);
        break;
    case PayoutMethod::Paytm:
        // Paytm's mobile number starts with the stored phone number instead of blank, so usually
        // only the amount is left to type.
        if (inppaytmmonum) inppaytmmonum->SetTextWithoutNotify(GameDefaults::PHONE());
        Empty(inppaytmamount);
        break;
    case PayoutMethod::PhonePe:
        for (engine::InputField* field : {inpphonepayamount, inpphonepayMob, inpPhonepayUPI}) Empty(field);
        break;
    case PayoutMethod::GooglePay:
        for (engine::InputField* field : {inpGooglepayamount, inpGooglepayMob, inpGooglepayUPI}) Empty(field);
        break;
    }
    SetInfo(InfoOf(method), "");
}

// ---- Requests ----

engine::Routine Withdrawals::Withdrwal_Bank_Proccess() { co_await WithdrawalProcess(PayoutMethod::Bank); }
engine::Routine Withdrawals::Withdrwal_Paytm_Proccess() { co_await WithdrawalProcess(PayoutMethod::Paytm); }
engine::Routine Withdrawals::Withdrwal_PhonePay_Proccess() { co_await WithdrawalProcess(PayoutMethod::PhonePe); }
engine::Routine Withdrawals::Withdrwal_GooglePay_Proccess() { co_await WithdrawalProcess(PayoutMethod::GooglePay); }

// The one sequence behind all four methods. A refusal by the local check ends it before anything
// is sent; otherwise it posts the form and branches on the reply's status, where 1 means placed
// and any other number is a refusal shown in the form's info text.
engine::Routine Withdrawals::WithdrawalProcess(PayoutMethod method) {
    co_await engine::NextFrame{};
    const WithdrawalForm form = FormOf(method);
    if (auto refusal = CheckWithdrawal(method, form, host_.Wallet().Win())) {
        SetInfo(InfoOf(method), *refusal);
        co_return;
    }
    // Shown only after the check has passed, so the early return above has no indicator to take
    // down.
    HudShow();
    GameDefaults::MyLog(RulesOf(method).logName);
    WithdrawalRequest request = MakeWithdrawalRequest(method, form, GameDefaults::AUTH_KEY());
    // The two field lists stay separate because the second must follow "session-data" in the
    // posted form; merging them would change the field order.
    ApiReply reply = co_await host_.Api().Post("/withdrawal_request", std::move(request.fields), request.afterSessionData);
    // No reply, or one that is not an envelope: the loading indicator's watchdog ends the wait.
    if (reply.Empty() || !reply.IsObject()) co_return;
    const std::optional<int> status = reply.Status();
    // An object without a usable status is handled like a missing reply: the form keeps its
    // entries and its info text.
    if (!status) co_return;
    const std::string message = reply.Message().value_or("");
    // Splits the methods by how they finish. Bank and Paytm clear and close their panels on
    // success and can be refused for a missing document; PhonePe and Google Pay stay open and show
    // only the message.
    const bool byForm = method == PayoutMethod::Bank || method == PayoutMethod::Paytm;
    if (*status == 1) {
        SetInfo(InfoOf(method), kRequestPlaced);
        if (byForm) {
            ClearForm(method);
            // Emptying the form empties its info text too; the success stays readable.
            SetInfo(InfoOf(method), kRequestPlaced);
        } else {
            // The mobile number and UPI id stay for another request. With the amount gone, a
            // second tap fails the empty-field check instead of sending the same request again.
            Empty(method == PayoutMethod::PhonePe ? inpphonepayamount : inpGooglepayamount);
        }
        // The new balance comes from this refresh; the sequence does not subtract the amount
        // itself.
        host_.RefreshData();
        HudHide();
        // The form may close with the request: the result is told where it stays readable.
        Toast::Show(Application(), kRequestPlaced);
        if (byForm) {
            Show(PanelOf(method), false);
            Show(WithdrwalUI, false);
        }
        co_return;
    }
    if (byForm) {
        const json* data = reply.Data();
        // A missing "isKYC", or a reply without data, counts as false, so the refusal is then an
        // ordinary one and the panels stay open.
        const bool missingDocument = data && ReplyValue::Flag(*data, "isKYC").value_or(false);
        if (missingDocument) {
            // The server's message goes to the wallet model as well, because the panel holding the
            // info text closes next.
            host_.Wallet().SetKyc(KycState::required, message);
            Show(PanelOf(method), false);
            Show(WithdrwalUI, false);
        }
    }
    SetInfo(InfoOf(method), message);
    HudHide();
}

// ---- History ----

engine::Routine Withdrawals::LoadMyWithdrwal() {
    co_await engine::NextFrame{};
    HudShow();
    ApiReply reply = co_await host_.Api().Post("/withdrawl_history", WebApi::FormWithToken());
    // An absent status compares unequal to 1, so it needs no test of its own.
    if (!reply.Empty() && !reply.TransportFailed() && reply.Status() == 1) {
        const json& body = reply.Body();
        auto data = body.find("data");
        // A list that is not an array shows as an empty one.
        ShowHistory(data != body.end() && data->is_array() ? *data : json::array());
        // Shown after the rows are filled, so rows from an earlier opening are not seen first.
        Show(MyWithdrwalUI, true);
    }
    // Runs on success and failure alike, so a failed load simply ends with the indicator gone.
    HudHide();
}

// Rows are a pool that only grows. With 5 rows and 3 records, rows 0 to 2 are refilled and 3 and 4
// hidden; 7 records later show all five again and build two more.
void Withdrawals::ShowHistory(const json& records) {
    std::vector<const json*> newestFirst;
    // Walks the server's list backwards, so its last record lands in the first row. The pointers
    // refer into `records` and are used only during this call.
    for (auto it = records.rbegin(); it != records.rend(); ++it) newestFirst.push_back(&*it);
    for (std::size_t i = 0; i < newestFirst.size(); ++i) {
        if (i == WithdrwalElements.size()) {
            if (!WithdrwalParent || !WithdrwalPrefab) break;
            WRecords row = WithdrwalPrefab(*WithdrwalParent);
            if (row.Parent) row.Parent->scale = {1, 1};
            // Set once, when the row is built: a row keeps its place in the pool, so its number
            // stays right whichever record it shows.
            if (row.txtno) row.txtno->SetText(std::to_string(i + 1));
            WithdrwalElements.push_back(row);
        }
        // Taken after any push_back, which may move the vector's elements and would leave an
        // earlier reference dangling.
        const WRecords& row = WithdrwalElements[i];
        Show(row.Parent, true);
        SetWithdrwalData(row, *newestFirst[i]);
    }
    for (std::size_t i = newestFirst.size(); i < WithdrwalElements.size(); ++i) Show(WithdrwalElements[i].Parent, false);
    // The shown rows stack from the top again, and the list starts at the newest.
    if (auto* list = WithdrwalParent ? dynamic_cast<engine::ScrollList*>(WithdrwalParent->Parent()) : nullptr) {
        list->LayoutItems();
        list->ScrollToStart();
    }
}

std::string Withdrawals::HistoryTime(const json& createdAt) {
    if (!createdAt.is_string()) return {};
    const std::string& text = createdAt.get_ref<const std::string&>();
    // Digits only and at most 15 of them keeps std::stoll from throwing, since the largest such
    // value, 999999999999999, fits easily in a long long. A sign, a space or a decimal point gives
    // empty text.
    if (text.empty() || text.size() > 15 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return {};
    // Whole seconds, the milliseconds dropped: "1700000000000" becomes 1700000000, shown as
    // "14/11/2023 10:13 PM" on a device set to UTC.
    const std::time_t seconds = static_cast<std::time_t>(std::stoll(text) / 1000);
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return {};
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%d/%m/%Y %I:%M %p", &local);
    return buffer;
}

void Withdrawals::SetWithdrwalData(const WRecords& wrecords, const json& data) {
    // The key is tested before it is read because operator[] on a const json object requires the
    // key to exist. Writing "" otherwise also clears the date a reused row had before.
    if (wrecords.txtdatetime) wrecords.txtdatetime->SetText(data.is_object() && data.contains("created_at") ? HistoryTime(data["created_at"]) : "");
    std::string mode = ShownValue(data, "mode");
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char can hold for non-ASCII bytes.
    for (char& c : mode) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (wrecords.txtmode) wrecords.txtmode->SetText(mode);
    if (wrecords.txtamount) wrecords.txtamount->SetText(ShownValue(data, "amount"));
    if (!wrecords.txtstatus) return;
    const std::string status = ShownValue(data, "status");
    // The codes match exactly, so a lowercase "a" falls to the last branch. Each branch sets the
    // colour as well as the text, because a reused row still has the colour of its previous
    // record.
    if (status == "A") {
        wrecords.txtstatus->SetText("Accept");
        wrecords.txtstatus->color = look::kStatusGood;
    } else if (status == "P") {
        wrecords.txtstatus->SetText("Pending");
        wrecords.txtstatus->color = look::kStatusPending;
    } else if (status == "R") {
        wrecords.txtstatus->SetText("Reject");
        wrecords.txtstatus->color = look::kStatusBad;
    } else {
        // A status this client does not know is shown as the server wrote it.
        wrecords.txtstatus->SetText(status);
        wrecords.txtstatus->color = look::kSoftText;
    }
}

}  // namespace tolvani
