/*
 * Drives the account panels as a player would, from a tap on a list's button to the rows, toasts
 * and detail panel that follow. The fixture opens the account panel over the title scene; Load
 * then taps a button, checks that the waiting display is up and answers the request with a chosen
 * body or error. Rows stay in the panel's vectors between loads and are hidden when not needed, so
 * tests look at the active ones. Toasts, shares and opened links are read from the shared event
 * log, which tests clear when earlier entries would get in the way.
 */
#include "wallet/RecordsPanels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/EventSystem.h"
#include "tests/frontend/TitleTestApp.h"
#include "ui/Toast.h"
#include "wallet/AccountRecords.h"

namespace tolvani::testing {
namespace {

using nlohmann::json;

class RecordsPanelsTest : public TitleTestApp {
public:
    // The order matters: the scene builder and the key must be in place before StartTitle, and the
    // account panel must be open before Load can tap its buttons. The zone is fixed because the
    // rows show local time.
    void SetUp() override {
        TitleTestApp::SetUp();
        setenv("TZ", "UTC", 1);
        tzset();
        app.Application().RegisterScene(1, BuildTitleSceneWithWallet);
        GameDefaults::AUTH_KEY("key-1");
        StartTitle();
        records = app.Locate("AccountRecords")->GetBehaviour<AccountRecords>();
        // A fatal failure in SetUp also keeps the test body from running, so the tests can use the
        // pointer unchecked.
        ASSERT_NE(records, nullptr);
        records->Action_MyAccount_Open();
        app.Advance(0.1);
    }

    // Taps a list's button in the account panel and answers its request with `body`.
    void Load(const std::string& button, const std::string& endpoint, const std::string& body, const std::string& error = {}) {
        Tap("MyAccountUI/Panel/" + button);
        app.Advance(0.1);
        // The waiting display has to be up while the request is unanswered; tests check for
        // themselves that it goes away afterwards.
        EXPECT_TRUE(HudShown());
        Answer(endpoint, body, error);
    }
    // Wraps the data in the server's envelope. In these tests status 1 is success and 0 a refusal,
    // and the message is what a toast may show.
    static std::string Reply(int status, const json& data, const std::string& message = "Success") {
        return json{{"status", status}, {"message", message}, {"data", data}}.dump();
    }
    // Picks the rows whose parent element is active, in vector order. The pointers go into the
    // vector itself, so fetch them again after a load that may have made it grow.
    template <typename Row>
    static std::vector<Row*> ShownRows(std::vector<Row>& rows) {
        std::vector<Row*> shown;
        for (Row& row : rows)
            if (row.Parent->Active()) shown.push_back(&row);
        return shown;
    }
    // The toast drawn on the screen now, not only asked of the device.
    std::string ToastOnScreen() {
        ToastPresenter* toasts = ToastPresenter::Of(app.Application());
        return toasts ? toasts->Current() : "<no toast layer>";
    }
    // Returns the toasts since the log was last cleared, oldest first, including those no longer
    // on the screen.
    std::vector<std::string> Toasts() {
        std::vector<std::string> toasts;
        for (const auto& entry : engine::EventLog::Instance().Peek())
            if (entry.at("kind") == "toast") toasts.push_back(entry.at("detail"));
        return toasts;
    }
    // Amounts rise with the position, from "1" to the count, so a row's amount tells which record
    // it shows once the panel has reversed the order.
    static json Transactions(int count) {
        json data = json::array();
        for (int i = 0; i < count; ++i)
            data.push_back({{"status", "S"}, {"txn_amount", std::to_string(i + 1)}, {"txn_main_amount", "0"},
                            {"txn_win_amount", std::to_string(i + 1)}, {"txn_type", "G"}, {"created_at", "1766620800000"}});
        return data;
    }

    AccountRecords* records = nullptr;
};

TEST_F(RecordsPanelsTest, TransactionLoadsReuseRowsAndShowTheNewestFirst) {
    // Five records make five rows. Two must then hide three of them, and four must bring two back,
    // with the vector staying at five throughout.
    for (int count : {5, 2, 4}) {
        SCOPED_TRACE(count);
        // Leaves only this load's toast to be compared below.
        engine::EventLog::Instance().Clear();
        Load("btnTransactions", "/transactions_history", Reply(1, Transactions(count), "Success"));
        EXPECT_FALSE(HudShown());
        EXPECT_TRUE(records->MyTransactionUI->Active());
        EXPECT_EQ(Field("/transactions_history", "token"), "key-1");
        const auto shown = ShownRows(records->TransacationElements);
        ASSERT_EQ(shown.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(records->TransacationElements.size(), 5u);
        // The last element of "data" comes first, numbered from 1.
        EXPECT_EQ(shown[0]->txtNo->text, "1");
        // With four records the last one has the amount 4, so the first row shows "+4" and the
        // bottom row "+1".
        EXPECT_EQ(shown[0]->txtCreditDebit->text, "+" + std::to_string(count));
        EXPECT_EQ(shown.back()->txtCreditDebit->text, "+1");
        EXPECT_EQ(shown[0]->txtStatus->text, "Success");
        EXPECT_EQ(shown[0]->txtDatetime->text, "25/12/2025 12:00 AM");
        EXPECT_EQ(Toasts(), std::vector<std::string>{"Success"});
        EXPECT_EQ(ToastOnScreen(), "Success");
        // Closes the list so that the next round can tap the button in the account panel again.
        records->Action_MyTrans_Close();
    }
}

TEST_F(RecordsPanelsTest, DetailPanelReadsTheRowsRecord) {
    // The list is shown in reverse, so row 0 holds the second record, with type "ZZ", and row 1
    // the first, with type "REF".
    const json data = json::array({
        {{"status", "FL"}, {"txn_amount", "-30"}, {"txn_main_amount", "-10"}, {"txn_win_amount", "-20"}, {"txn_type", "REF"}},
        {{"status", "S"}, {"txn_amount", "0"}, {"txn_main_amount", "0"}, {"txn_win_amount", "0"}, {"txn_type", "ZZ"},
         {"created_at", "0"}},
    });
    Load("btnTransactions", "/transactions_history", Reply(1, data));
    TRecords& zero = records->TransacationElements[0];
    EXPECT_EQ(zero.txtCreditDebit->text, "+0");
    // A zero in the row takes the gain colour, while the detail panel below shows the same
    // record's zero in white.
    EXPECT_EQ(zero.txtCreditDebit->color, wallet::kGain);
    EXPECT_EQ(zero.txtDatetime->text, "--");
    // The row's View button is drawn at least two thirds of a thumb's target and takes taps up
    // to the whole of it.
    const engine::Vec2 drawn = zero.btnview->RectSize();
    EXPECT_GE(std::min(drawn.x, drawn.y), engine::EventSystem::kMinimumTouchTarget * 2 / 3);
    const engine::Rect target = engine::EventSystem::TouchTarget(*zero.btnview);
    EXPECT_GE(std::min(target.Size().x, target.Size().y), engine::EventSystem::kMinimumTouchTarget);

    // Tap returns an empty string on success and a reason otherwise, so a failure here prints why
    // the button could not be reached.
    ASSERT_EQ(app.Tap("TransParent/Content/TRecords_1/btnview"), "");
    app.Advance(0.1);
    EXPECT_TRUE(records->TransDetailUI->Active());
    EXPECT_EQ(records->txttransType->text, "REFERRAL");
    EXPECT_EQ(records->txttransStatus->text, "Flagged");
    EXPECT_EQ(records->txttransStatus->color, wallet::kLoss);
    EXPECT_EQ(records->txttrnasamount->text, "-30");
    EXPECT_EQ(records->txttransmainamount->text, "-10");
    EXPECT_EQ(records->txttranswinamount->text, "-20");

    // An unknown type leaves the last one shown; zero shows "0" in white.
    Tap("TransParent/Content/TRecords_0/btnview");
    EXPECT_EQ(records->txttransType->text, "REFERRAL");
    EXPECT_EQ(records->txttransStatus->text, "Success");
    EXPECT_EQ(records->txttrnasamount->text, "0");
    EXPECT_EQ(records->txttrnasamount->color, wallet::kPlainWhite);
}

TEST_F(RecordsPanelsTest, GameRecordsOpenWhateverTheReply) {
    // The fees come once as text and once as a number, and both must be readable.
    const json data = json::array({{{"room", "OLD"}, {"fees", "10"}, {"pl", "-20"}, {"created_at", "0"}},
                                   {{"room", "NEW"}, {"fees", 50}, {"pl", 0}, {"created_at", "1766664000000"}}});
    Load("btnRecords", "/game_history", Reply(1, data));
    EXPECT_TRUE(records->RecordUI->Active());
    auto shown = ShownRows(records->RecordsElement);
    ASSERT_EQ(shown.size(), 2u);
    // The last record sent comes first, as in the transaction list.
    EXPECT_EQ(shown[0]->txtgamecode->text, "NEW");
    EXPECT_EQ(shown[0]->txtmatchamount->text, "50");
    EXPECT_EQ(shown[0]->txtwinlossamount->text, "+0");
    EXPECT_EQ(shown[0]->txtwinlossamount->color, wallet::kPlainWhite);
    EXPECT_EQ(shown[0]->txtdatetime->text, "25/12/2025 12:00 PM");
    EXPECT_EQ(shown[1]->txtwinlossamount->text, "-20");
    EXPECT_EQ(shown[1]->txtwinlossamount->color, wallet::kLoss);
    EXPECT_EQ(shown[1]->txtdatetime->text, "--");
    // A successful load of games shows no toast, although the reply carries the message "Success";
    // the transaction list does show it.
    EXPECT_TRUE(Toasts().empty());

    // A refusal, a transport failure and garbage each open the panel with the rows it had.
    const std::pair<std::string, std::string> failures[] = {
        {Reply(0, json::array(), "Invalid session"), ""}, {"", "connection refused"}, {"<html>", ""}};
    for (const auto& [body, error] : failures) {
        // The panel is closed first, so finding it active afterwards proves that the failed load
        // opened it.
        records->Action_Records_Close();
        Load("btnRecords", "/game_history", body, error);
        EXPECT_FALSE(HudShown());
        EXPECT_TRUE(records->RecordUI->Active());
        // These are the two rows of the first load, since none of the failures brought a list to
        // replace them.
        EXPECT_EQ(ShownRows(records->RecordsElement).size(), 2u);
        EXPECT_TRUE(Toasts().empty());
    }
}

TEST_F(RecordsPanelsTest, ReferralsKeepTheServersOrderAndRefusalsStayClosed) {
    const json data = json::array({{{"name", "asha"}, {"numeric_id", "1001"}, {"amount", 10}},
                                   {{"name", "ravi"}, {"numeric_id", 1002}}});
    Load("btnReferrals", "/referral_records", Reply(1, data, "Success"));
    EXPECT_TRUE(records->MyRefralUI->Active());
    auto shown = ShownRows(records->RefralElements);
    ASSERT_EQ(shown.size(), 2u);
    // Here the first record sent stays first, while games and transactions are turned round.
    EXPECT_EQ(shown[0]->txtno->text, "1");
    EXPECT_EQ(shown[0]->txtplayernameid->text, "asha");
    EXPECT_EQ(shown[0]->txtamount->text, "10");
    // The numeric id is shown in this field, and a JSON number is taken as readily as the text in
    // the first record.
    EXPECT_EQ(shown[1]->txtmatches->text, "1002");
    // The second record has no amount.
    EXPECT_EQ(shown[1]->txtamount->text, "--");

    records->Action_Refral_Close();
    // The first load has already logged "Success", which must not be counted with the refusal's
    // message.
    engine::EventLog::Instance().Clear();
    Load("btnReferrals", "/referral_records", Reply(0, nullptr, "Please log in again"));
    EXPECT_FALSE(records->MyRefralUI->Active());
    EXPECT_FALSE(HudShown());
    EXPECT_EQ(Toasts(), std::vector<std::string>{"Please log in again"});
    EXPECT_EQ(ToastOnScreen(), "Please log in again");

    // A failed transfer neither opens the panel nor toasts.
    engine::EventLog::Instance().Clear();
    Load("btnReferrals", "/referral_records", "", "timed out");
    EXPECT_FALSE(records->MyRefralUI->Active());
    EXPECT_TRUE(Toasts().empty());
}

TEST_F(RecordsPanelsTest, BadListsShowAnEmptyListWithItsNote) {
    // Starting with three visible rows makes the bad replies prove that they clear the old list
    // and do not merely fail to add to it.
    Load("btnTransactions", "/transactions_history", Reply(1, Transactions(3)));
    // Each is sent as "data" with status 1. The last is an array, but without a single object in
    // it, so it too ends as an empty list.
    const json bad[] = {json::object(), "[]", nullptr, 12, json::array({1, "x", nullptr, json::array()})};
    for (const json& data : bad) {
        SCOPED_TRACE(data.dump());
        records->Action_MyTrans_Close();
        Load("btnTransactions", "/transactions_history", Reply(1, data, "Success"));
        EXPECT_TRUE(records->MyTransactionUI->Active());
        EXPECT_TRUE(ShownRows(records->TransacationElements).empty());
        EXPECT_TRUE(records->transEmpty->Active());
        EXPECT_TRUE(records->TransactionRecord.empty());
    }
    // Rows with missing keys and wrong types fill with "--", never with garbage.
    records->Action_MyTrans_Close();
    // An empty object still counts as a record, so two rows appear and the note for an empty list
    // stays hidden.
    Load("btnTransactions", "/transactions_history",
         Reply(1, json::array({json::object(), {{"txn_amount", json::object()}, {"status", 5}, {"created_at", true}}})));
    auto shown = ShownRows(records->TransacationElements);
    ASSERT_EQ(shown.size(), 2u);
    for (TRecords* row : shown) {
        EXPECT_EQ(row->txtCreditDebit->text, "--");
        EXPECT_EQ(row->txtStatus->text, "--");
        EXPECT_EQ(row->txtDatetime->text, "--");
    }
    EXPECT_FALSE(records->transEmpty->Active());
}

TEST_F(RecordsPanelsTest, TenThousandRowsBuildOnlyWhatIsInView) {
    Load("btnTransactions", "/transactions_history", Reply(1, Transactions(10000)));
    // Counts the rows actually built, which must depend on the height of the view and not on the
    // 10000 records.
    const std::size_t made = records->TransacationElements.size();
    EXPECT_GT(made, 5u);
    EXPECT_LT(made, 30u);
    EXPECT_EQ(ShownRows(records->TransacationElements)[0]->txtCreditDebit->text, "+10000");

    engine::ScrollList* list = records->TransParent;
    // Far more than the length of the list, so the scroll has to stop at its end.
    list->ScrollBy(1e9f);
    app.Advance(0.1);
    auto shown = ShownRows(records->TransacationElements);
    // Scrolling must fill the existing rows with other records and add none.
    EXPECT_EQ(records->TransacationElements.size(), made);
    // The last record is in view at the bottom, with its number and its own detail.
    bool last = false;
    // The order is reversed, so number 10000 is the first record sent, whose amount is 1.
    for (TRecords* row : shown) last |= row->txtNo->text == "10000" && row->txtCreditDebit->text == "+1";
    EXPECT_TRUE(last);
    // The row is found by its number and not by its place in the vector. Its click must open the
    // record it shows now, not the one it held before the scroll.
    for (TRecords* row : shown)
        if (row->txtNo->text == "10000") row->btnview->Click();
    app.Advance(0.1);
    EXPECT_EQ(records->txttrnasamount->text, "+1");

    // A shorter list afterwards starts at its top again.
    records->Action_MyTrans_Close();
    Load("btnTransactions", "/transactions_history", Reply(1, Transactions(2)));
    // Keeping the old offset would leave a list of two scrolled far past its rows.
    EXPECT_EQ(list->Offset(), 0);
    EXPECT_EQ(ShownRows(records->TransacationElements).size(), 2u);
}

TEST_F(RecordsPanelsTest, ReferCodeShareCopyAndContact) {
    GameDefaults::REFCODE("ASHA50");
    // The code is already stored; this call is what brings it to the text on the button.
    Title().Session().SetUserData();
    EXPECT_EQ(TextOf("ReferUI/Panel/btnRefCode/txtmyrefercode"), "ASHA50");
    records->Action_ReferUI_Open();
    app.Advance(0.1);
    // One tap both copies the code and confirms it with a toast.
    Tap("ReferUI/Panel/btnRefCode");
    EXPECT_EQ(app.Application().Device().Clipboard(), "ASHA50");
    EXPECT_EQ(Toasts(), std::vector<std::string>{"Code is copied ASHA50"});
    EXPECT_EQ(ToastOnScreen(), "Code is copied ASHA50");
    Tap("ReferUI/Panel/share");

    GameDefaults::WHATSUPNO("91 98765 43210");
    GameDefaults::CONTACTEMAIL("help@x.in");
    records->Action_Open_ContacUs();
    app.Advance(0.1);
    Tap("ContactUSUI/Panel/btnCall");
    Tap("ContactUSUI/Panel/btnEmail");
    std::vector<json> shares;
    std::vector<std::string> opened;
    // Sorts the log into share sheets, whose detail is an object with a text, and opened links,
    // whose detail is the address itself.
    for (const auto& entry : engine::EventLog::Instance().Peek()) {
        if (entry.at("kind") == "share") shares.push_back(entry.at("detail"));
        if (entry.at("kind") == "browser") opened.push_back(entry.at("detail"));
    }
    ASSERT_EQ(shares.size(), 1u) << "the e-mail button opens no share sheet";
    EXPECT_NE(shares[0].at("text").get<std::string>().find("my referral code ASHA50 to get Rs.10 bonus"), std::string::npos);
    // The links stand in the order of the taps, first the chat and then the e-mail.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://api.whatsapp.com/send?phone=919876543210&text=%5Bhello%5D",
                                                "mailto:help@x.in?subject=Tolvani"}));

    // Without the right to refer, the share button takes no taps.
    Title().Wallet().SetPermissions(true, true, false);
    // A non-empty answer from Tap means that the button could not be tapped.
    EXPECT_NE(app.Tap("ReferUI/Panel/share"), "");
}

}  // namespace
}  // namespace tolvani::testing
