/*
 * Builds and runs the account panels of the title scene: the game, transaction and referral
 * histories, a transaction's detail, the referral code and the support contacts. The builders lay
 * out hidden overlays and store their elements in one AccountRecords behaviour, whose handlers
 * show and hide them. Opening a history starts a routine that posts a request, stores the records,
 * gives their count to a RecordList and shows the panel. The list then asks for rows by slot and
 * record index, so the records must be stored before the count is set, and AttachLists must run
 * after the builders.
 */
#include "wallet/RecordsPanels.h"

#include <utility>

#include "engine/App.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "frontend/TitleScene.h"
#include "frontend/WalletHost.h"
#include "frontend/WebApi.h"
#include "services/GameDefaults.h"
#include "services/SoundManager.h"
#include "ui/OrvuHud.h"
#include "ui/SceneBuilding.h"
#include "ui/Toast.h"
#include "ui/UiLook.h"
#include "wallet/AccountRecords.h"
#include "wallet/Referral.h"
#include "wallet/WalletPanels.h"

namespace tolvani {

namespace {

using engine::Button;
using engine::Color;
using engine::Element;
using engine::Image;
using engine::ScrollList;
using engine::Text;
using engine::Vec2;
using nlohmann::json;

constexpr float kListWidth = 860;
constexpr float kRowWidth = 830;

// Accepts null, so handlers and loads also run when a panel was not built.
void Show(Element* element, bool shown) {
    if (element) element->SetActive(shown);
}

// Sets the colour with the text every time, because row views are used again for other records:
// otherwise a gain scrolled into a row that last held a loss would still be red.
void Put(Text* text, const wallet::ShownValue& value) {
    if (!text) return;
    text->SetText(value.text);
    text->color = value.color;
}

// Text here is plain unless bold is asked for, whereas ui::AddText is bold by default.
Text* AddText(Element& parent, const std::string& name, const std::string& text, float fontSize, Vec2 at, Vec2 size,
              Color color = look::kLightText, bool bold = false) {
    return ui::AddText(parent, name, text, fontSize, at, size, color, bold);
}

Button* AddButton(Element& parent, const std::string& name, const std::string& sprite, const std::string& caption, Vec2 at,
                  Vec2 size, float fontSize = 46) {
    return ui::AddButton(parent, name, sprite, caption, at, size, fontSize, {20, 8});
}

using ui::AddOverlay;


// A card with a header and a close button at its top right.
Image* AddCard(Element& overlay, const std::string& header, Vec2 size, std::function<void()> close) {
    // The same recipe as ui::AddCard with a slightly smaller header (62, not 64) set 10 higher; a
    // change to one does not reach the other.
    auto* card = ui::AddImage(overlay, "Panel", "title/panel", {0, 0}, size);
    AddText(*card, "Header", header, 62, {0, size.y / 2 - 100}, {size.x - 240, 100}, look::kAccent, true)->outline =
        look::kTitleOutline;
    AddButton(*card, "btnClose", "board/button_exit", "", {size.x / 2 - 80, size.y / 2 - 90}, {100, 100})
        ->AddListener(std::move(close));
    return card;
}

// Column captions above a list; x positions and widths as the row texts below them.
struct Column {
    const char* caption;
    // Centre of the column. Headings are placed in the card and cells in the row, so they line up
    // only while both are centred on the same x.
    float x;
    float width;
};

// Lays out a list and its headings from `top`, the list's upper edge measured from the card's
// centre. With top 640 and height 1460 the list is centred at 640 - 730 = -90 and ends at -820, 40
// above the lower edge of a card 1720 high; the headings, 50 high around 680, end 15 above the
// list. The text for an empty list comes back through `empty`, so that the loads can show or hide
// it.
ScrollList* AddList(Element& card, const std::string& name, const std::vector<Column>& columns, float top, float height,
                    Text*& empty, const std::string& emptyText) {
    for (const Column& column : columns)
        AddText(card, std::string("Heading") + column.caption, column.caption, 34, {column.x, top + 40},
                {column.width, 50}, look::kSoftText, true);
    auto* list = card.Add<ScrollList>(name);
    list->size = {kListWidth, height};
    list->localPosition = {0, top - height / 2};
    list->color = look::kWell;
    list->cornerRadius = 24;
    empty = AddText(*list, "txtEmpty", emptyText, 40, {0, 0}, {760, 120}, look::kFaintText);
    return list;
}

Image* AddRow(Element& content, const std::string& name) {
    auto* row = content.Add<Image>(name);
    row->size = {kRowWidth, AccountRecords::kRowHeight};
    row->color = look::kRowBand;
    row->cornerRadius = 18;
    return row;
}

// One line per cell: a long value shrinks to fit rather than wrapping under itself.
Text* AddCell(Element& row, const std::string& name, const Column& column, float fontSize = 34) {
    Text* cell = AddText(row, name, "", fontSize, {column.x, 0}, {column.width, AccountRecords::kRowHeight - 16});
    cell->wrap = false;
    return cell;
}

// AttachLists picks columns by index, so reordering them here must be matched there. Room covers
// -400 to -200, Fee -195 to -65, Win/Loss -60 to 100 and Date 100 to 400, all inside the row's
// -415 to 415.
const std::vector<Column> kGameColumns = {{"Room", -300, 200}, {"Fee", -130, 130}, {"Win/Loss", 20, 160}, {"Date", 250, 300}};
// The last column has no caption, and rows use only its x: the View button there is 130 wide and
// runs from 275 to 405, starting right where Status ends.
const std::vector<Column> kTransColumns = {
    {"No.", -365, 80}, {"Date", -175, 290}, {"Amount", 45, 150}, {"Status", 200, 150}, {"", 340, 120}};
const std::vector<Column> kReferColumns = {{"No.", -355, 90}, {"Player", -140, 330}, {"ID", 110, 170}, {"Bonus", 300, 170}};

}  // namespace

// ---- loads ------------------------------------------------------------------------------

namespace {

// Does nothing without an OrvuHud. Each load pairs this with HudHide at its end, so an early
// co_return added between them would leave the indicator up.
void HudShow() {
    if (OrvuHud::Instance) OrvuHud::Instance->ShowHud("Loading...");
}

void HudHide() {
    if (OrvuHud::Instance) OrvuHud::Instance->HudHide();
}

net::HttpForm RecordsForm() { return WebApi::FormWithToken(); }

}  // namespace

// Every handler calls this before any check, so a tap is heard even if the handler then does
// nothing.
void AccountRecords::Tap() {
    if (SoundManager* sound = SoundManager::Instance()) sound->PlayTapSound();
}

void AccountRecords::ShowToast(const std::string& text) { Toast::Show(Application(), text); }

// Only the list of an open panel follows its scroll position. The null checks cover the time
// before AttachLists has made the lists.
void AccountRecords::Update(double) {
    if (gameList_ && RecordUI && RecordUI->Active()) gameList_->Refresh();
    if (transList_ && MyTransactionUI && MyTransactionUI->Active()) transList_->Refresh();
    if (referList_ && MyRefralUI && MyRefralUI->Active()) referList_->Refresh();
}

// Unlike the other two loads, this one opens its panel whatever the reply was and shows no server
// message; without a good reply the list keeps what the last good load gave it.
engine::Routine AccountRecords::LoadGameRecords() {
    co_await engine::NextFrame{};
    HudShow();
    const ApiReply reply = co_await host_.Api().Post("/game_history", RecordsForm());
    if (!reply.Empty() && reply.IsObject() && reply.Status() == 1) {
        // A "data" that is no list shows as no records rather than stopping the panel.
        std::vector<json> records = wallet::ReadRecordList(reply.Body()).value_or(std::vector<json>{});
        // Turns the reply's order round, so the record sent last comes first: [A, B, C] is shown
        // as C, B, A.
        std::reverse(records.begin(), records.end());
        // Stored before SetCount, because rows are filled from gameRecords_ by index: a larger
        // count over the old, shorter vector would read past its end.
        gameRecords_ = std::move(records);
        if (gameList_) gameList_->SetCount(gameRecords_.size());
        Show(recordsEmpty, gameRecords_.empty());
    }
    HudHide();
    Show(RecordUI, true);
}

// The panel opens only on status 1. A message from the server is shown with any status, so it can
// appear over the opened panel or alone; an empty reply, or one that is not an object, just takes
// the indicator down.
engine::Routine AccountRecords::LoadMyransaction() {
    co_await engine::NextFrame{};
    HudShow();
    const ApiReply reply = co_await host_.Api().Post("/transactions_history", RecordsForm());
    if (!reply.Empty() && reply.IsObject()) {
        if (reply.Status() == 1) {
            std::vector<json> records = wallet::ReadRecordList(reply.Body()).value_or(std::vector<json>{});
            // This order also decides the numbers in the first column: of [A, B, C], C becomes
            // number 1.
            std::reverse(records.begin(), records.end());
            TransactionRecord = std::move(records);
            if (transList_) transList_->SetCount(TransactionRecord.size());
            Show(transEmpty, TransactionRecord.empty());
            Show(MyTransactionUI, true);
        }
        if (std::optional<std::string> message = reply.Message()) ShowToast(*message);
    }
    HudHide();
}

// Follows LoadMyransaction with two differences: the indicator goes up without waiting a frame,
// and the reply's order is kept, so the first record sent is number 1.
engine::Routine AccountRecords::LoadRefral() {
    HudShow();
    const ApiReply reply = co_await host_.Api().Post("/referral_records", RecordsForm());
    if (!reply.Empty() && reply.IsObject()) {
        if (reply.Status() == 1) {
            referrals_ = wallet::ReadRecordList(reply.Body()).value_or(std::vector<json>{});
            if (referList_) referList_->SetCount(referrals_.size());
            Show(referEmpty, referrals_.empty());
            Show(MyRefralUI, true);
        }
        if (std::optional<std::string> message = reply.Message()) ShowToast(*message);
    }
    HudHide();
}

// ---- rows -------------------------------------------------------------------------------

void AccountRecords::SetGameData(GRecords& grecords, const json& data) {
    // Each reader returns a text even for a missing value, so a reused row keeps nothing of the
    // record it showed before.
    Put(grecords.txtgamecode, wallet::PlainValue(data, "room"));
    Put(grecords.txtmatchamount, wallet::PlainValue(data, "fees"));
    Put(grecords.txtwinlossamount, wallet::ProfitLossValue(data));
    Put(grecords.txtdatetime, wallet::DateValue(data, "created_at"));
}

void AccountRecords::SetTransactionData(TRecords& trecords, const json& data) {
    Put(trecords.txtDatetime, wallet::DateValue(data, "created_at"));
    Put(trecords.txtCreditDebit, wallet::RowAmountValue(data));
    // StatusValue gives nothing for an unknown letter; the row then writes "--", since skipping
    // the cell would leave the status of the row's previous record.
    if (std::optional<wallet::ShownValue> status = wallet::StatusValue(data))
        Put(trecords.txtStatus, *status);
    else
        Put(trecords.txtStatus, wallet::ShownValue{wallet::kNoValue});
}

void AccountRecords::SetRefrealData(RRecords& records, const json& data) {
    Put(records.txtplayernameid, wallet::PlainValue(data, "name"));
    Put(records.txtmatches, wallet::PlainValue(data, "numeric_id"));
    Put(records.txtamount, wallet::PlainValue(data, "amount"));
}

// Connects each scroll list with its records. The make function appends one entry to the element
// vector for each new row view, and the fill function finds the row at the index given by its
// slot, so a make call must append exactly one entry. The builders must have set RecordParent,
// TransParent and ReferParent before this, as they are dereferenced here.
void AccountRecords::AttachLists() {
    gameList_ = std::make_unique<wallet::RecordList>(
        *RecordParent, kRowHeight, kRowSpacing,
        [this](Element& content) {
            GRecords row;
            row.Parent = AddRow(content, "GRecords_" + std::to_string(RecordsElement.size()));
            row.txtgamecode = AddCell(*row.Parent, "txtgamecode", kGameColumns[0]);
            row.txtmatchamount = AddCell(*row.Parent, "txtmatchamount", kGameColumns[1]);
            row.txtwinlossamount = AddCell(*row.Parent, "txtwinlossamount", kGameColumns[2], 38);
            row.txtwinlossamount->bold = true;
            row.txtdatetime = AddCell(*row.Parent, "txtdatetime", kGameColumns[3], 30);
            RecordsElement.push_back(row);
            return row.Parent;
        },
        [this](std::size_t slot, std::size_t record) { SetGameData(RecordsElement[slot], gameRecords_[record]); });

    transList_ = std::make_unique<wallet::RecordList>(
        *TransParent, kRowHeight, kRowSpacing,
        [this](Element& content) {
            // Read before push_back, so it is the index the new row will get: with 3 rows made,
            // the next is slot 3. The listener keeps this number because a pointer into the vector
            // would go stale when the vector grows.
            const std::size_t slot = TransacationElements.size();
            TRecords row;
            row.Parent = AddRow(content, "TRecords_" + std::to_string(slot));
            row.txtNo = AddCell(*row.Parent, "txtNo", kTransColumns[0]);
            row.txtDatetime = AddCell(*row.Parent, "txtDatetime", kTransColumns[1], 30);
            row.txtCreditDebit = AddCell(*row.Parent, "txtCreditDebit", kTransColumns[2], 38);
            row.txtCreditDebit->bold = true;
            row.txtStatus = AddCell(*row.Parent, "txtStatus", kTransColumns[3]);
            row.btnview = AddButton(*row.Parent, "btnview", "board/button_blue", "View", {kTransColumns[4].x, 0}, {130, 100}, 32);
            // The row shows a different record as the list scrolls: the button asks which.
            row.btnview->AddListener([this, slot] { Action_TransDetail_Open(transList_->RecordOf(slot)); });
            TransacationElements.push_back(row);
            return row.Parent;
        },
        [this](std::size_t slot, std::size_t record) {
            TRecords& row = TransacationElements[slot];
            // The number belongs to the record, not to the row view, so it is written on each
            // fill: record 0 reads "1".
            row.txtNo->SetText(std::to_string(record + 1));
            SetTransactionData(row, TransactionRecord[record]);
        });

    referList_ = std::make_unique<wallet::RecordList>(
        *ReferParent, kRowHeight, kRowSpacing,
        [this](Element& content) {
            RRecords row;
            row.Parent = AddRow(content, "RRecords_" + std::to_string(RefralElements.size()));
            row.txtno = AddCell(*row.Parent, "txtno", kReferColumns[0]);
            row.txtplayernameid = AddCell(*row.Parent, "txtplayernameid", kReferColumns[1]);
            row.txtmatches = AddCell(*row.Parent, "txtmatches", kReferColumns[2]);
            row.txtamount = AddCell(*row.Parent, "txtamount", kReferColumns[3]);
            RefralElements.push_back(row);
            return row.Parent;
        },
        [this](std::size_t slot, std::size_t record) {
            RRecords& row = RefralElements[slot];
            row.txtno->SetText(std::to_string(record + 1));
            SetRefrealData(row, referrals_[record]);
        });
}

// ---- handlers ---------------------------------------------------------------------------

void AccountRecords::Action_MyAccount_Open() {
    Tap();
    Show(MyAccountUI, true);
}

void AccountRecords::Action_MyAccount_Close() {
    Tap();
    Show(MyAccountUI, false);
}

void AccountRecords::Action_Records_Open() {
    Tap();
    // The panel is not shown here; the routine opens it once the reply is in.
    Routines().Start(LoadGameRecords(), this, "LoadGameRecords");
}

void AccountRecords::Action_Records_Close() {
    Tap();
    Show(RecordUI, false);
}

void AccountRecords::Action_MyTrans_Open() {
    Tap();
    Routines().Start(LoadMyransaction(), this, "LoadMyransaction");
}

void AccountRecords::Action_MyTrans_Close() {
    Tap();
    Show(MyTransactionUI, false);
}

// `id` indexes TransactionRecord in the order shown, so 0 is the row numbered 1. The range check
// also covers RecordOf's fallback of 0 for a slot without a record: with no transactions loaded, 0
// >= 0 returns before the vector is read.
void AccountRecords::Action_TransDetail_Open(std::size_t id) {
    Tap();
    if (id >= TransactionRecord.size()) return;
    const json& record = TransactionRecord[id];
    if (std::optional<std::string> type = wallet::TransactionTypeName(record); type && txttransType)
        txttransType->SetText(*type);
    if (std::optional<wallet::ShownValue> status = wallet::StatusValue(record)) Put(txttransStatus, *status);
    Put(txttrnasamount, wallet::DetailAmountValue(record, "txn_amount"));
    Put(txttransmainamount, wallet::DetailAmountValue(record, "txn_main_amount"));
    Put(txttranswinamount, wallet::DetailAmountValue(record, "txn_win_amount"));
    Show(TransDetailUI, true);
}

void AccountRecords::Action_TransDetail_Close() {
    Tap();
    Show(TransDetailUI, false);
}

void AccountRecords::Action_Refral_Open() {
    Tap();
    Routines().Start(LoadRefral(), this, "LoadRefral");
}

void AccountRecords::Action_Refral_Close() {
    Tap();
    Show(MyRefralUI, false);
}

void AccountRecords::Action_ReferUI_Open() {
    Tap();
    Show(ReferUI, true);
}

void AccountRecords::Action_ReferUI_Close() {
    Tap();
    Show(ReferUI, false);
}

// Writes the stored code into each registered label; BuildRefer adds its own to txtmyrefercode.
void AccountRecords::SetReferCode() {
    const std::string code = GameDefaults::REFCODE();
    for (Text* label : txtmyrefercode)
        if (label) label->SetText(code);
}

void AccountRecords::Action_ShareReferCode() {
    Tap();
    Application().Device().Share(wallet::InvitationShare(GameDefaults::REFCODE()));
}

// Handles a tap on the referral code. The code is read once, so the clipboard and the toast carry
// the same text.
void AccountRecords::Action_RoomClick() {
    Tap();
    const std::string code = GameDefaults::REFCODE();
    Application().Device().SetClipboard(code);
    ShowToast("Code is copied " + code);
}

void AccountRecords::Action_Open_ContacUs() {
    Tap();
    Show(ContactUSUI, true);
}

void AccountRecords::Action_Close_ContactUs() {
    Tap();
    Show(ContactUSUI, false);
}

void AccountRecords::Action_Make_Call() {
    Tap();
    Application().Device().OpenBrowser(wallet::SupportChatLink(GameDefaults::WHATSUPNO()));
}

void AccountRecords::Action_Make_Email() {
    Tap();
    // A mail program opens on a new message to support; the share sheet would only pass the
    // address on as text.
    const std::string link = wallet::SupportEmailLink(GameDefaults::CONTACTEMAIL());
    if (link.empty()) {
        engine::Log::Warning("no support e-mail address to write to");
        return;
    }
    Application().Device().OpenBrowser(link);
}

// ---- building ---------------------------------------------------------------------------

namespace {

// Builds the menu that leads to the other panels, one button per table entry. An entry names the
// member function its listener calls on `records`, so a new one needs a handler without arguments,
// an icon listed in WalletTitleSceneSprites and room on the card.
void BuildMyAccount(Element& parent, AccountRecords& records) {
    auto* overlay = AddOverlay(parent, "MyAccountUI");
    auto* card = AddCard(*overlay, "My Account", {920, 1280}, [&records] { records.Action_MyAccount_Close(); });
    struct Entry {
        const char* name;
        const char* caption;
        const char* detail;
        const char* sprite;
        const char* icon;
        void (AccountRecords::*action)();
    };
    const Entry entries[] = {
        {"btnRecords", "Game Records", "Every online match you played", "board/button_blue", "wallet/games", &AccountRecords::Action_Records_Open},
        {"btnTransactions", "Transactions", "Deposits, fees, winnings", "board/button_blue", "wallet/transactions", &AccountRecords::Action_MyTrans_Open},
        {"btnReferrals", "Referral Records", "Friends who joined with your code", "board/button_blue",
         "wallet/referrals", &AccountRecords::Action_Refral_Open},
        {"btnRefer", "Refer & Earn", "Share your code, get Rs 10", "board/button_green", "wallet/refer", &AccountRecords::Action_ReferUI_Open},
        {"btnContact", "Contact Us", "WhatsApp or e-mail support", "board/button_skip", "wallet/contact", &AccountRecords::Action_Open_ContacUs},
    };
    // Buttons 170 high and 200 apart stand at 370, 170, -30, -230 and -430. The last ends at -515
    // and the card at -640, so a sixth at -630 would run off the card.
    float y = 370;
    for (const Entry& entry : entries) {
        auto* button = AddButton(*card, entry.name, entry.sprite, "", {0, y}, {760, 170});
        ui::AddImage(*button, "Icon", entry.icon, {-300, 0}, {110, 110});
        AddText(*button, "Caption", entry.caption, 50, {50, 24}, {580, 70}, look::kLightText, true);
        AddText(*button, "Detail", entry.detail, 30, {50, -36}, {580, 46}, look::kSoftText);
        // Copied out because `entries` ends with this function while the listener runs later;
        // capturing `entry` by reference would leave it dangling.
        auto action = entry.action;
        button->AddListener([&records, action] { (records.*action)(); });
        y -= 200;
    }
    records.MyAccountUI = overlay;
}

void BuildGameRecords(Element& parent, AccountRecords& records) {
    auto* overlay = AddOverlay(parent, "RecordUI");
    auto* card = AddCard(*overlay, "Game Records", {980, 1720}, [&records] { records.Action_Records_Close(); });
    // AttachLists later wraps this scroll list, and LoadGameRecords switches recordsEmpty, which
    // is set through the reference argument.
    records.RecordParent = AddList(*card, "RecordParent", kGameColumns, 640, 1460, records.recordsEmpty,
                                   "No games played yet");
    records.RecordUI = overlay;
}

void BuildTransactions(Element& parent, AccountRecords& records) {
    auto* overlay = AddOverlay(parent, "MyTransactionUI");
    auto* card = AddCard(*overlay, "Transactions", {980, 1720}, [&records] { records.Action_MyTrans_Close(); });
    records.TransParent = AddList(*card, "TransParent", kTransColumns, 640, 1460, records.transEmpty,
                                  "No transactions yet");
    records.MyTransactionUI = overlay;
}

void BuildTransactionDetail(Element& parent, AccountRecords& records) {
    auto* overlay = AddOverlay(parent, "TransDetailUI");
    auto* card = AddCard(*overlay, "Transaction", {900, 1000}, [&records] { records.Action_TransDetail_Close(); });
    // The three arrays run in parallel: index i gives the caption, the element's name and the
    // AccountRecords field that receives the text. A new line has to go into all of them and into
    // the loop's limit of 5. The values stay empty until Action_TransDetail_Open fills them.
    const char* captions[] = {"Type", "Status", "Amount", "Main balance", "Win balance"};
    const char* names[] = {"txttransType", "txttransStatus", "txttrnasamount", "txttransmainamount", "txttranswinamount"};
    Text** targets[] = {&records.txttransType, &records.txttransStatus, &records.txttrnasamount,
                        &records.txttransmainamount, &records.txttranswinamount};
    float y = 260;
    for (int i = 0; i < 5; ++i) {
        auto* line = card->Add<Image>(std::string("Line") + captions[i]);
        line->size = {760, 110};
        line->localPosition = {0, y};
        line->color = look::kWell;
        line->cornerRadius = 20;
        AddText(*line, "Caption", captions[i], 38, {-190, 0}, {340, 90}, look::kSoftText)->align = engine::TextAlign::Left;
        auto* value = AddText(*line, names[i], "", 42, {190, 0}, {340, 90}, look::kLightText, true);
        value->align = engine::TextAlign::Right;
        *targets[i] = value;
        y -= 130;
    }
    AddButton(*card, "btnOK", "board/button_green", "OK", {0, -380}, {380, 130}, 54)
        ->AddListener([&records] { records.Action_TransDetail_Close(); });
    records.TransDetailUI = overlay;
}

void BuildReferrals(Element& parent, AccountRecords& records) {
    auto* overlay = AddOverlay(parent, "MyRefralUI");
    auto* card = AddCard(*overlay, "Referral Records", {980, 1720}, [&records] { records.Action_Refral_Close(); });
    records.ReferParent = AddList(*card, "ReferParent", kReferColumns, 640, 1460, records.referEmpty,
                                  "No friends have joined with your code yet");
    records.MyRefralUI = overlay;
}

void BuildRefer(Element& parent, AccountRecords& records, WalletModel& model) {
    auto* overlay = AddOverlay(parent, "ReferUI");
    auto* card = AddCard(*overlay, "Refer & Earn", {920, 1000}, [&records] { records.Action_ReferUI_Close(); });
    AddText(*card, "Detail", "Invite your friends. When they sign up with your code, you both get Rs 10.", 38, {0, 270},
            {760, 140}, look::kSoftText);
    AddText(*card, "CodeCaption", "Your referral code", 34, {0, 150}, {700, 50}, look::kSoftText);
    // Tapping the code copies it.
    auto* code = AddButton(*card, "btnRefCode", "", "", {0, 40}, {640, 150});
    code->color = look::kWell;
    code->cornerRadius = 30;
    code->AddListener([&records] { records.Action_RoomClick(); });
    auto* label = AddText(*code, "txtmyrefercode", "", 70, {0, 6}, {600, 120}, look::kAccent, true);
    // Registered so that SetReferCode can fill it; the label is created empty.
    records.txtmyrefercode.push_back(label);
    AddText(*card, "CopyHint", "Tap the code to copy it", 30, {0, -60}, {700, 46}, look::kFaintText);
    auto* share = AddButton(*card, "share", "board/button_green", "Share", {0, -250}, {520, 150}, 58);
    share->AddListener([&records] { records.Action_ShareReferCode(); });
    // The share can be pressed only while the account may refer.
    engine::Weak<Button> weak(share);
    // The model keeps this callback, not the button, so it holds the button weakly and does
    // nothing once the button is gone.
    model.Follow([weak](const WalletModel& wallet) {
        if (Button* button = weak.Get()) button->interactable = wallet.CanRefer();
    });
    records.ReferUI = overlay;
}

void BuildContact(Element& parent, AccountRecords& records, WalletHost& host) {
    auto* overlay = AddOverlay(parent, "ContactUSUI");
    auto* card = AddCard(*overlay, "Contact Us", {900, 1060}, [&records] { records.Action_Close_ContactUs(); });
    AddText(*card, "Detail", "We are here to help with payments, matches and your account.", 38, {0, 300}, {760, 120},
            look::kSoftText);
    // Index 0 stands for WhatsApp and 1 for e-mail in each array here, and AddContactLabels is
    // given the labels in that order.
    const char* captions[] = {"WhatsApp", "E-mail"};
    const char* names[] = {"txtContactNo", "txtCOntactEmail"};
    const std::string stored[] = {GameDefaults::WHATSUPNO(), GameDefaults::CONTACTEMAIL()};
    Text* labels[2] = {};
    for (int i = 0; i < 2; ++i) {
        auto* line = card->Add<Image>(std::string("Line") + captions[i]);
        line->size = {760, 110};
        line->localPosition = {0, 150.0f - 130 * i};
        line->color = look::kWell;
        line->cornerRadius = 20;
        AddText(*line, "Caption", captions[i], 36, {-250, 0}, {220, 90}, look::kSoftText)->align = engine::TextAlign::Left;
        auto* value = AddText(*line, names[i], stored[i], 38, {110, 0}, {500, 90}, look::kLightText, true);
        value->align = engine::TextAlign::Right;
        labels[i] = value;
    }
    host.AddContactLabels(labels[0], labels[1]);
    AddButton(*card, "btnCall", "board/button_green", "Chat on WhatsApp", {0, -160}, {620, 140}, 48)
        ->AddListener([&records] { records.Action_Make_Call(); });
    AddButton(*card, "btnEmail", "board/button_blue", "Send an E-mail", {0, -330}, {620, 140}, 48)
        ->AddListener([&records] { records.Action_Make_Email(); });
    records.ContactUSUI = overlay;
}

}  // namespace

// Adds nothing when the scene root has no WalletHost. The builders come first because AttachLists
// needs the lists they store. My Account is built before the panels it opens, and Transactions
// before the detail opened from its rows, so that the later panel is drawn over the earlier one.
void BuildRecordsPanels(engine::Scene& scene) {
    Element& root = scene.Root();
    auto* host = root.GetBehaviour<WalletHost>();
    if (!host) return;
    // Always shown, so that the lists follow their scroll position every frame; it draws nothing.
    auto* area = root.Add<Element>("AccountRecords");
    area->Stretch();
    auto* records = area->AddBehaviour<AccountRecords>(*host);
    BuildMyAccount(*area, *records);
    BuildGameRecords(*area, *records);
    BuildTransactions(*area, *records);
    BuildReferrals(*area, *records);
    BuildTransactionDetail(*area, *records);
    BuildRefer(*area, *records, host->Wallet());
    BuildContact(*area, *records, *host);
    records->AttachLists();
    // The handler rewrites the code when user data arrives; the direct call below shows the stored
    // code without waiting for that.
    host->OnUserData([records] { records->SetReferCode(); });
    records->SetReferCode();

    // Without a lobby card the panels are still built, but this button to open them is left out.
    if (engine::Element* lobbyCard = host->LobbyCard()) {
        auto* open = AddButton(*lobbyCard, "btnMyAccount", "board/button_blue", "Account", {-330, 800}, {250, 100}, 38);
        open->AddListener([records] { records->Action_MyAccount_Open(); });
    }
}

// The title scene has to come first, since BuildRecordsPanels looks up the host on the scene root
// and the lobby card through it.
void BuildTitleSceneWithWallet(engine::Scene& scene) {
    BuildTitleScene(scene);
    BuildWalletPanels(scene);
    BuildRecordsPanels(scene);
}

// Adds the icons of BuildMyAccount's entries to the title scene's own sprites; the two lists of
// icon names must change together.
std::vector<std::string> WalletTitleSceneSprites() {
    std::vector<std::string> sprites = TitleSceneSprites();
    for (const char* icon : {"wallet/games", "wallet/transactions", "wallet/referrals", "wallet/refer", "wallet/contact"})
        sprites.push_back(icon);
    return sprites;
}

}  // namespace tolvani
