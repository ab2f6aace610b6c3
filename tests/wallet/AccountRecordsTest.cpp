/*
 * Checks how fields of the server's account records turn into the text and colour shown, and how
 * the referral and support links are built. Most tests feed small JSON objects to one reader
 * function and compare the result. Values that cannot be read give "--" or no value, depending on
 * the reader. The date tests share a fixture that sets the process's time zone and puts the old
 * one back.
 */
#include "wallet/AccountRecords.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "wallet/Referral.h"

namespace tolvani::wallet {
namespace {

using nlohmann::json;

constexpr engine::Color W = kPlainWhite;
constexpr engine::Color G = kGain;
constexpr engine::Color R = kLoss;

// One record with what three places make of its amounts. The game row reads "pl", while the
// transaction row and the detail panel read the same "txn_amount" and may still differ.
struct AmountCase {
    json record;
    ShownValue profitLoss;   // the game row's "pl"
    ShownValue row;          // the transaction row's "txn_amount"
    ShownValue detail;       // the detail panel's "txn_amount"
};

TEST(RecordValues, AmountsInRowsAndDetail) {
    // Zero is where the three part: "+0" in white, "+0" in the gain colour and a bare "0" in
    // white. Other amounts look alike in all three. Numbers and numeric strings are equal, and
    // spaces around a number are ignored. Text that parses only in part, like "12abc", or that is
    // not finite, like "nan" or "1e999", counts as no amount.
    const AmountCase cases[] = {
        {{{"pl", 0}, {"txn_amount", 0}}, {"+0", W}, {"+0", G}, {"0", W}},
        {{{"pl", "0"}, {"txn_amount", "0"}}, {"+0", W}, {"+0", G}, {"0", W}},
        {{{"pl", -20}, {"txn_amount", -20}}, {"-20", R}, {"-20", R}, {"-20", R}},
        {{{"pl", "-20"}, {"txn_amount", "-20"}}, {"-20", R}, {"-20", R}, {"-20", R}},
        {{{"pl", 150}, {"txn_amount", "150"}}, {"+150", G}, {"+150", G}, {"+150", G}},
        {{{"pl", 12.5}, {"txn_amount", " 12.5 "}}, {"+12.5", G}, {"+12.5", G}, {"+12.5", G}},
        {{{"pl", "+5"}, {"txn_amount", "+5"}}, {"+5", G}, {"+5", G}, {"+5", G}},
        // Missing, null, wrong types and garbage never show as an amount.
        {json::object(), {"--", W}, {"--", W}, {"--", W}},
        {{{"pl", nullptr}, {"txn_amount", nullptr}}, {"--", W}, {"--", W}, {"--", W}},
        {{{"pl", true}, {"txn_amount", json::array()}}, {"--", W}, {"--", W}, {"--", W}},
        {{{"pl", "abc"}, {"txn_amount", "12abc"}}, {"--", W}, {"--", W}, {"--", W}},
        {{{"pl", ""}, {"txn_amount", "nan"}}, {"--", W}, {"--", W}, {"--", W}},
        {{{"pl", "1e999"}, {"txn_amount", "-inf"}}, {"--", W}, {"--", W}, {"--", W}},
    };
    for (const AmountCase& c : cases) {
        SCOPED_TRACE(c.record.dump());
        EXPECT_EQ(ProfitLossValue(c.record), c.profitLoss);
        EXPECT_EQ(RowAmountValue(c.record), c.row);
        EXPECT_EQ(DetailAmountValue(c.record, "txn_amount"), c.detail);
    }
}

class RecordDates : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // The value is copied because setenv may invalidate the pointer from getenv. An empty
        // optional records that TZ was not set, so TearDown can unset it again.
        saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", zone_, 1);
        tzset();
    }
    void TearDown() override {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        // The C library has to be told to read TZ again, or later tests in this process could keep
        // the fixture's zone.
        tzset();
    }
    const char* zone_ = "UTC";
    std::optional<std::string> saved_;
};

TEST_F(RecordDates, MillisecondsShowAsDayMonthYearTwelveHourClock) {
    // The third value lies 48,699,999 ms after midnight, which is 13:31:39.999 and shows as 01:31
    // PM. " 86400000 " is one day after the epoch, with its spaces ignored. Zero, negative,
    // fractional, and overlong numbers show no date.
    const std::pair<json, std::string> cases[] = {
        {"1766620800000", "25/12/2025 12:00 AM"},      // midnight is 12 AM
        {1766664000000, "25/12/2025 12:00 PM"},        // noon is 12 PM, as a JSON number
        {"1766669499999", "25/12/2025 01:31 PM"},      // milliseconds are dropped, not rounded
        {" 86400000 ", "02/01/1970 12:00 AM"},
        {"0", "--"},
        {"", "--"},
        {"-5", "--"},
        {"12.5", "--"},
        {"tomorrow", "--"},
        {"99999999999999999999", "--"},
        {nullptr, "--"},
        {json::object(), "--"},
    };
    for (const auto& [value, shown] : cases) {
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(DateValue(json{{"created_at", value}}, "created_at").text, shown);
    }
    EXPECT_EQ(DateValue(json::object(), "created_at").text, "--");
}

TEST_F(RecordDates, LocalTimeZoneIsUsed) {
    // In POSIX notation the offset is what must be added to reach UTC, so -5:30 means five and a
    // half hours ahead of it. Midnight UTC therefore shows as 05:30 AM.
    setenv("TZ", "IST-5:30", 1);
    tzset();
    EXPECT_EQ(DateValue(json{{"created_at", "1766620800000"}}, "created_at").text, "25/12/2025 05:30 AM");
}

TEST(RecordValues, StatusesAndTypes) {
    // Letters are case-sensitive, and an unknown one gives no value instead of "--", which leaves
    // the choice of what to show to the caller.
    const std::tuple<const char*, std::optional<ShownValue>> statuses[] = {
        {"S", ShownValue{"Success", G}},        {"P", ShownValue{"Pending", kPending}}, {"F", ShownValue{"Failed", R}},
        {"C", ShownValue{"Cancelled", R}},      {"FL", ShownValue{"Flagged", R}},       {"s", std::nullopt},
        {"X", std::nullopt},                    {"", std::nullopt},
    };
    for (const auto& [letter, shown] : statuses) EXPECT_EQ(StatusValue(json{{"status", letter}}), shown) << letter;
    EXPECT_EQ(StatusValue(json{{"status", 1}}), std::nullopt);
    EXPECT_EQ(StatusValue(json::object()), std::nullopt);

    const std::pair<const char*, std::optional<std::string>> types[] = {
        {"A", "ADMIN"}, {"G", "GAME"},   {"P", "PAYTM"},  {"REF", "REFERRAL"}, {"B", "BONUS"},
        {"R", "REFUND"}, {"O", "OTHER"}, {"X", std::nullopt}, {"ref", std::nullopt},
    };
    for (const auto& [letter, name] : types) EXPECT_EQ(TransactionTypeName(json{{"txn_type", letter}}), name) << letter;
    EXPECT_EQ(TransactionTypeName(json{{"txn_type", nullptr}}), std::nullopt);
}

TEST(RecordValues, PlainValuesAsSent) {
    EXPECT_EQ(PlainValue(json{{"room", "R12"}}, "room").text, "R12");
    EXPECT_EQ(PlainValue(json{{"fees", 50}}, "fees").text, "50");
    EXPECT_EQ(PlainValue(json{{"fees", 2.5}}, "fees").text, "2.5");
    EXPECT_EQ(PlainValue(json{{"fees", json::array({1})}}, "fees").text, "--");
    EXPECT_EQ(PlainValue(json::array(), "fees").text, "--");
}

TEST(RecordValues, RecordListTakesOnlyObjectsOfAnArray) {
    // Of the five elements two are objects; the rest are dropped without failing the list.
    EXPECT_EQ(ReadRecordList(json{{"data", json::array({{{"a", 1}}, 5, "x", nullptr, {{"b", 2}}})}})->size(), 2u);
    // An empty array is a valid, empty list, unlike the bodies below, which have no array under
    // "data" and give no list.
    EXPECT_EQ(ReadRecordList(json{{"data", json::array()}})->size(), 0u);
    for (const json& body : {json{{"data", json::object()}}, json{{"data", "[]"}}, json{{"data", nullptr}},
                             json{{"status", 1}}, json::array(), json("text")})
        EXPECT_EQ(ReadRecordList(body), std::nullopt) << body.dump();
}

TEST(ReferralLinks, InvitationAndContact) {
    const auto invite = InvitationShare("ASHA50");
    EXPECT_EQ(invite.title, "Tolvani");
    EXPECT_EQ(invite.subject, kInviteSubject);
    EXPECT_EQ(invite.text, std::string(kProductWebSite) + "Welcome to Tolvani ! Tap here " + kDownloadLink +
                               " to download the game and sign up using my referral code ASHA50 to get Rs.10 bonus. Msg & "
                               "data rates may apply.");

    // Spaces are dropped, while "+" becomes %2B because a bare plus in a query can be read as a
    // space. An empty number still gives a link, unlike an empty e-mail address.
    const std::pair<const char*, const char*> numbers[] = {
        {"91 98765 43210", "https://api.whatsapp.com/send?phone=919876543210&text=%5Bhello%5D"},
        {"+91 98 76", "https://api.whatsapp.com/send?phone=%2B919876&text=%5Bhello%5D"},
        // A stored number cannot add parameters or change where the link goes.
        {"1&text=hi#x", "https://api.whatsapp.com/send?phone=1%26text%3Dhi%23x&text=%5Bhello%5D"},
        {"", "https://api.whatsapp.com/send?phone=&text=%5Bhello%5D"},
    };
    for (const auto& [number, link] : numbers) EXPECT_EQ(SupportChatLink(number), link) << number;

    // An address needs text on both sides of a single "@", or the link is empty. Characters that
    // mean something in a mailto link are escaped, such as "," to %2C and "?" to %3F.
    const std::pair<const char*, const char*> addresses[] = {
        {"help@x.in", "mailto:help@x.in?subject=Tolvani"},
        {"help.desk+pay@x.in", "mailto:help.desk%2Bpay@x.in?subject=Tolvani"},
        // A stored address cannot add recipients, headers or a body.
        {"a@x.in?cc=b@y.in", ""},
        {"a@x.in?body=hi", "mailto:a@x.in%3Fbody%3Dhi?subject=Tolvani"},
        {"a@x.in,b", "mailto:a@x.in%2Cb?subject=Tolvani"},
        {"", ""},
        {"nobody", ""},
        {"@x.in", ""},
        {"help@", ""},
    };
    for (const auto& [address, link] : addresses) EXPECT_EQ(SupportEmailLink(address), link) << address;
}

}  // namespace
}  // namespace tolvani::wallet
