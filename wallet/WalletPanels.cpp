/*
 * Builds the wallet's part of the title scene: the lobby buttons, the add-cash panel, and the
 * withdraw panel with its payout forms and history. BuildWalletPanels creates the behaviours
 * first, and the builders then store the new elements in those behaviours' fields and wire each
 * button to one of their actions. Balance labels and the visibility of the lobby buttons are bound
 * to the shared WalletModel. The code here only lays out and connects; what happens on a tap is
 * decided in the behaviours. The root must already carry a WalletHost.
 */
#include "wallet/WalletPanels.h"

#include <functional>
#include <string>

#include "engine/Elements.h"
#include "frontend/WalletHost.h"
#include "ui/SceneBuilding.h"
#include "ui/UiLook.h"
#include "wallet/PaytmController.h"
#include "wallet/WalletBalances.h"
#include "wallet/Withdrawals.h"

namespace tolvani {

namespace {

using engine::Button;
using engine::ContentType;
using engine::Element;
using engine::Image;
using engine::InputField;
using engine::Text;
using engine::Vec2;


using ui::AddButton;
using ui::AddCard;
using ui::AddOverlay;
using ui::AddText;





// `y` is the centre of the input box, and the caption sits above it. The box spans y - 55 to y +
// 55 and the caption y + 60 to y + 110, so one field takes 165 units. Callers must space fields
// wider than that; the bank form uses steps of 180.
InputField* AddField(Element& parent, const std::string& name, const std::string& caption, const std::string& hint, float y,
                     ContentType type, int limit) {
    AddText(parent, name + "Caption", caption, 36, {0, y + 85}, {740, 50}, look::kSoftText, false)->align = engine::TextAlign::Left;
    auto* field = parent.Add<InputField>(name);
    field->localPosition = {0, y};
    field->size = {760, 110};
    field->color = look::kPaper;
    field->cornerRadius = 24;
    field->fontSize = 44;
    field->textColor = look::kDarkText;
    field->contentType = type;
    field->characterLimit = limit;
    field->placeholder = hint;
    return field;
}

// A shaded box with a caption and one balance label, which follows the wallet model.
void AddBalanceBox(Element& parent, WalletModel& model, bool win, Vec2 at, Vec2 size) {
    auto* box = parent.Add<Image>(win ? "BalanceWin" : "BalanceMain");
    box->size = size;
    box->localPosition = at;
    box->color = look::kWell;
    box->cornerRadius = 24;
    // Placed from the top edge so that it fits boxes of different heights: with a height of 150
    // the caption is centred at 40 and its top lies 10 below the edge.
    AddText(*box, "Caption", win ? "Win Balance" : "Main Balance", 32, {0, size.y / 2 - 35}, {size.x - 20, 50}, look::kSoftText, false);
    AddText(*box, "Rupee", "Rs", 40, {-size.x / 2 + 55, -22}, {70, 64}, look::kAccent);
    auto* amount = AddText(*box, win ? "txtWinBalance" : "txtMainBalance", "0", 50, {10, -22}, {size.x - 120, 64}, look::kAccent);
    // The "0" above is only a starting text. The same flag that picks the names picks the figure,
    // so the caption and the bound amount cannot disagree.
    model.BindLabel(amount, win ? WalletModel::Figure::win : WalletModel::Figure::main);
}

Text* AddInfo(Element& card, const std::string& name, float y) {
    // The server's words and the form's checks show here, in front of the player.
    return AddText(card, name, "", 36, {0, y}, {800, 100}, look::kPayoutNote, false);
}

void BuildWalletButtons(Element& lobbyCard, WalletModel& model, WalletBalances& balances, Withdrawals& withdrawals) {
    auto* bar = lobbyCard.Add<Element>("WalletBar");
    bar->size = {880, 100};
    bar->localPosition = {0, -840};
    // Two buttons 410 wide, centred at -225 and 225, cover -430 to -20 and 20 to 430. That leaves
    // a gap of 40 between them and 10 at either end of the 880-wide bar.
    auto* addCash = AddButton(*bar, "Addcash", "board/button_green", "+ Add Cash", {-225, 0}, {410, 100}, 44);
    // The listener keeps a reference to the behaviour, which lives on the Wallet element and not
    // in this bar, so it must still exist whenever the button can be tapped.
    addCash->AddListener([&balances] { balances.Action_AddWallete_Open(); });
    auto* redeemCash = AddButton(*bar, "RedeemCash", "board/button_blue", "Withdraw", {225, 0}, {410, 100}, 44);
    redeemCash->AddListener([&withdrawals] { withdrawals.Action_Open_Withdrwal(); });
    // A guest has no wallet: the bar shows once the model has an account's record; the
    // account's permissions show or hide each button.
    model.BindShown(bar, [](const WalletModel& wallet) { return wallet.HasAccount(); });
    model.BindShown(addCash, [](const WalletModel& wallet) { return wallet.CanDeposit(); });
    model.BindShown(redeemCash, [](const WalletModel& wallet) { return wallet.CanWithdraw(); });
}

// This panel has no amount field: its button goes straight to PaytmController. The boxes, 370 wide
// at -200 and 200, leave 30 between them.
void BuildAddCash(Element& root, WalletModel& model, WalletBalances& balances, PaytmController& paytm) {
    auto* overlay = AddOverlay(root, "WalletAddUI");
    auto* card = AddCard(*overlay, "Add Cash", {900, 1000}, [&balances] { balances.Action_AddWallete_Close(); });
    AddBalanceBox(*card, model, false, {-200, 230}, {370, 150});
    AddBalanceBox(*card, model, true, {200, 230}, {370, 150});
    AddText(*card, "Detail", "Add money to your main balance to join rooms with an entry fee. You choose the amount on the secure payment page.",
            36, {0, 20}, {780, 180}, look::kSoftText, false);
    AddButton(*card, "btnDeposit", "board/button_green", "Add Cash", {0, -200}, {560, 150}, 58)
        ->AddListener([&paytm] { paytm.Action_OpenPaytm(); });
    AddText(*card, "Hint", "Winnings go to your win balance", 32, {0, -340}, {780, 50}, look::kSoftText, false);
    // Handed over last so that the behaviour's open and close actions have the overlay to work on.
    balances.WalletAddUI = overlay;
}

// Gives back two elements: the overlay as the return value, which the caller stores in
// Withdrawals, and the card through the reference parameter, which the caller fills with fields.
Element* AddFormPanel(Element& parent, const std::string& name, const std::string& header, float height,
                      std::function<void()> onClose, Image*& card) {
    auto* overlay = AddOverlay(parent, name);
    card = AddCard(*overlay, header, {960, height}, std::move(onClose));
    return overlay;
}

void BuildForms(Element& withdrawal, Withdrawals& w) {
    // One variable serves every form. Each AddFormPanel call points it at a new card, so a form's
    // fields must be added before the next form is started, or they would land on the wrong card.
    Image* card = nullptr;
    w.WithdrwalBankUI = AddFormPanel(withdrawal, "WithdrwalBankUI", "Bank Transfer", 1660, [&w] { w.Action_Close_Bank_With(); }, card);
    // Nine characters cap the amount at 999999999, which still fits a signed 32-bit integer. The
    // hint merely tells the player the minimum; nothing in this builder enforces it.
    w.inpbankamount = AddField(*card, "inpbankamount", "Amount (Rs)", "300 or more", 470, ContentType::IntegerNumber, 9);
    // Twenty digits can exceed a 64-bit integer, and a number would also lose leading zeros, so
    // the entry has to be handled as text.
    w.inpacconntno = AddField(*card, "inpacconntno", "Account number", "", 290, ContentType::IntegerNumber, 20);
    w.inpaccountname = AddField(*card, "inpaccountname", "Account holder's name", "", 110, ContentType::Name, 60);
    w.inpbankname = AddField(*card, "inpbankname", "Bank name", "", -70, ContentType::Standard, 60);
    // An IFSC code is 11 characters long. The limit stops longer input but lets shorter input
    // through.
    w.inpifsccode = AddField(*card, "inpifsccode", "IFSC code", "", -250, ContentType::Standard, 11);
    w.inpbrnachcode = AddField(*card, "inpbrnachcode", "Branch code", "", -430, ContentType::Standard, 20);
    // Fits between the last field, whose lower edge is at -485, and the button, whose upper edge
    // is at -630: the note covers -515 to -615.
    w.txtWithrawaBankInfo = AddInfo(*card, "txtWithrawaBankInfo", -565);
    AddButton(*card, "btnWithdraw", "board/button_green", "Withdraw", {0, -700}, {520, 140}, 56)
        ->AddListener([&w] { w.Action_Withdrwal_Bank_Requrest(); });

    w.WithdrwalPaytmUI = AddFormPanel(withdrawal, "WithdrwalPaytmUI", "Paytm", 1000, [&w] { w.Action_Close_Paytm_With(); }, card);
    w.inppaytmamount = AddField(*card, "inppaytmamount", "Amount (Rs)", "50 or more", 170, ContentType::IntegerNumber, 9);
    // Ten characters hold an Indian mobile number without its country code.
    w.inppaytmmonum = AddField(*card, "inppaytmmonum", "Paytm mobile number", "", -30, ContentType::Phone, 10);
    w.txtWithrawaPaytmInfo = AddInfo(*card, "txtWithrawaPaytmInfo", -180);
    AddButton(*card, "btnWithdraw", "board/button_green", "Withdraw", {0, -350}, {520, 140}, 56)
        ->AddListener([&w] { w.Action_Withdrwal_Paytm_Requrest(); });

    // The two UPI forms differ only in names, actions and the fields they fill, so each is
    // described by one entry and built by the same loop.
    struct Upi {
        const char* panel;
        const char* header;
        const char* amount;
        const char* mobile;
        const char* upi;
        const char* info;
        std::function<void()> close, request;
        // Addresses of the pointer fields in Withdrawals: the loop writes the created elements
        // through them, so the behaviour receives them directly.
        Element** ui;
        InputField **amountField, **mobileField, **upiField;
        Text** infoText;
    };
    // Entries are matched to the struct by position. Swapping two strings, or the close and
    // request actions, would still compile but would wire the form wrongly.
    Upi upis[2] = {
        {"WithdrwalPhonepayUI", "PhonePe", "inpphonepayamount", "inpphonepayMob", "inpPhonepayUPI", "txtWithdrealPhonepayInfo",
         [&w] { w.Action_Close_Phonepay_With(); }, [&w] { w.Action_Withdrwal_PhonePay_Requrest(); }, &w.WithdrwalPhonepayUI,
         &w.inpphonepayamount, &w.inpphonepayMob, &w.inpPhonepayUPI, &w.txtWithdrealPhonepayInfo},
        {"WithdrwalGooglepayUI", "Google Pay", "inpGooglepayamount", "inpGooglepayMob", "inpGooglepayUPI", "txtWithdrealGooglepayInfo",
         [&w] { w.Action_Close_GooglePay_With(); }, [&w] { w.Action_Withdrwal_GooglePay_Requrest(); }, &w.WithdrwalGooglepayUI,
         &w.inpGooglepayamount, &w.inpGooglepayMob, &w.inpGooglepayUPI, &w.txtWithdrealGooglepayInfo},
    };
    // The array ends with this function, but the actions capture `w` and not the entry, so a
    // copied action does not depend on the array.
    for (Upi& upi : upis) {
        *upi.ui = AddFormPanel(withdrawal, upi.panel, upi.header, 1200, upi.close, card);
        *upi.amountField = AddField(*card, upi.amount, "Amount (Rs)", "50 or more", 270, ContentType::IntegerNumber, 9);
        *upi.mobileField = AddField(*card, upi.mobile, "Mobile number", "", 70, ContentType::Phone, 10);
        *upi.upiField = AddField(*card, upi.upi, "UPI ID", "name@bank", -130, ContentType::Email, 60);
        AddText(*card, "Either", "A mobile number or a UPI ID is enough", 32, {0, -235}, {780, 50}, look::kSoftText, false);
        *upi.infoText = AddInfo(*card, upi.info, -320);
        AddButton(*card, "btnWithdraw", "board/button_green", "Withdraw", {0, -460}, {520, 140}, 56)->AddListener(upi.request);
    }
}

// Makes one row with blank texts and returns pointers to them for the caller to fill. `Parent` in
// the result is the row's own box, not the element passed in. No position is set here. The columns
// run from -405 to 400 inside a box reaching from -420 to 420, so widening one means moving its
// neighbours.
WRecords MakeHistoryRow(Element& parent) {
    WRecords row;
    auto* box = parent.Add<Image>("WithdrwalRow");
    box->size = {840, 130};
    box->color = look::kWell;
    box->cornerRadius = 20;
    row.Parent = box;
    row.txtno = AddText(*box, "txtno", "", 36, {-375, 0}, {60, 60}, look::kAccent);
    row.txtdatetime = AddText(*box, "txtdatetime", "", 30, {-150, 28}, {380, 50}, look::kSoftText, false);
    row.txtdatetime->align = engine::TextAlign::Left;
    row.txtmode = AddText(*box, "txtmode", "", 36, {-150, -26}, {380, 54});
    row.txtmode->align = engine::TextAlign::Left;
    row.txtamount = AddText(*box, "txtamount", "", 40, {140, 0}, {220, 60}, look::kAccent);
    row.txtstatus = AddText(*box, "txtstatus", "", 34, {320, 0}, {160, 60});
    return row;
}

void BuildHistory(Element& withdrawal, Withdrawals& w) {
    auto* overlay = AddOverlay(withdrawal, "MyWithdrwalUI");
    auto* card = AddCard(*overlay, "Withdrawals", {960, 1600}, [&w] { w.Action_Withdrwal_Rec_Close(); });
    auto* list = card->Add<engine::ScrollList>("WithdrwalList");
    list->size = {880, 1330};
    // In the 1600-high card the list spans 595 down to -735, leaving 205 above for the header and
    // 65 below.
    list->localPosition = {0, -70};
    list->color = look::kWell;
    list->cornerRadius = 24;
    // Rows belong in the list's content element, not in the list itself, because the content is
    // what scrolls.
    w.WithdrwalParent = list->Content();
    // Captures nothing, so it can be stored and called for any number of rows, each call adding a
    // fresh one to the given parent.
    w.WithdrwalPrefab = [](Element& parent) { return MakeHistoryRow(parent); };
    w.MyWithdrwalUI = overlay;
}

void BuildWithdrawal(Element& root, WalletModel& model, Withdrawals& w) {
    auto* overlay = AddOverlay(root, "WithdrwalUI");
    auto* card = AddCard(*overlay, "Withdraw", {960, 1280}, [&w] { w.Action_Close_Withdrwal(); });
    AddBalanceBox(*card, model, true, {0, 370}, {600, 160});
    AddText(*card, "Detail", "Only winnings can be withdrawn. Choose how to get paid:", 36, {0, 240}, {800, 60}, look::kSoftText, false);
    struct Method {
        const char* name;
        const char* caption;
        const char* detail;
        std::function<void()> open;
    };
    // The size here and the loop bound below must change together, and a fifth method would also
    // need a new place in the grid.
    const Method methods[4] = {
        {"btnBank", "Bank", "Rs 300 or more", [&w] { w.Action_Open_Bank_With(); }},
        {"btnPaytm", "Paytm", "Rs 50 or more", [&w] { w.Action_Open_Paytm_With(); }},
        {"btnPhonepay", "PhonePe", "UPI, Rs 50 or more", [&w] { w.Action_Open_Phonepay_With(); }},
        {"btnGooglepay", "Google Pay", "UPI, Rs 50 or more", [&w] { w.Action_Open_GooglePay_With(); }},
    };
    for (int i = 0; i < 4; ++i) {
        // Even indexes go left and odd ones right, with the first two on the upper row: 0 is at
        // (-215, 100), 1 at (215, 100), 2 at (-215, -150) and 3 at (215, -150).
        const Vec2 at{i % 2 == 0 ? -215.0f : 215.0f, i < 2 ? 100.0f : -150.0f};
        // The button's own caption stays empty because two separate texts, the name and the
        // minimum, are laid over it.
        auto* button = AddButton(*card, methods[i].name, "title/card", "", at, {410, 220});
        AddText(*button, "Caption", methods[i].caption, 50, {0, 30}, {380, 70});
        AddText(*button, "Detail", methods[i].detail, 30, {0, -40}, {380, 50}, look::kSoftText, false);
        button->AddListener(methods[i].open);
    }
    AddButton(*card, "btnHistory", "board/button_blue", "Withdrawal History", {0, -420}, {620, 130}, 46)
        ->AddListener([&w] { w.Action_Withdrwal_Rec_Open(); });
    w.WithdrwalUI = overlay;
    // The forms and the history open over the method list.
    BuildForms(*overlay, w);
    BuildHistory(*overlay, w);
}

}  // namespace

// Call this after the root has its WalletHost; without one it returns before adding anything.
void BuildWalletPanels(engine::Scene& scene) {
    Element& root = scene.Root();
    WalletHost* host = root.GetBehaviour<WalletHost>();
    if (!host) return;
    WalletModel& model = host->Wallet();
    auto* wallet = root.Add<Element>("Wallet");
    wallet->Stretch();
    // The behaviours must come before the builders below, which capture references to them and
    // fill their fields.
    auto* balances = wallet->AddBehaviour<WalletBalances>();
    auto* paytm = wallet->AddBehaviour<PaytmController>(*host);
    auto* withdrawals = wallet->AddBehaviour<Withdrawals>(*host);
    // Without a lobby card only the two buttons are left out; the panels are still built.
    if (engine::Element* lobbyCard = host->LobbyCard()) BuildWalletButtons(*lobbyCard, model, *balances, *withdrawals);
    BuildAddCash(*wallet, model, *balances, *paytm);
    BuildWithdrawal(*wallet, model, *withdrawals);
}

}  // namespace tolvani
