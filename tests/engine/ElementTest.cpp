/*
 * Exercises the element tree and the basic controls directly, with no application or frame loop
 * around them. Tests that need a tree build a root with Canvas() and hang elements below it, while
 * tests of a single control construct it on its own. World coordinates start at the bottom left of
 * the canvas with y pointing up, so the expected positions can be worked out by hand from its 1080
 * by 1920 units. Since no frame runs here, removal of destroyed elements happens only where a test
 * asks for it.
 */
#include <gtest/gtest.h>

#include "engine/Elements.h"

using namespace tolvani::engine;

namespace {
// Anchors and pivot at zero put the root's bottom-left corner at the world origin, so canvas units
// and world units agree. The returned pointer owns the tree: keep it alive for as long as pointers
// obtained from Add are in use.
std::unique_ptr<Element> Canvas() {
    auto root = std::make_unique<Element>("Canvas");
    root->anchorMin = root->anchorMax = {0, 0};
    root->pivot = {0, 0};
    root->size = {kReferenceWidth, kReferenceHeight};
    return root;
}
}  // namespace

TEST(Element, FindsByPathAndByNameAndKnowsItsPath) {
    auto root = Canvas();
    auto* lobby = root->Add<Element>("LobbyUI");
    auto* play = lobby->Add<Button>("btnPlay");
    lobby->Add<Text>("txtTitle", "Lobby");
    // Find takes a path that starts below the element it is called on, whereas Path() includes the
    // root's own name. FindDescendant needs only the name, at whatever depth.
    EXPECT_EQ(root->Find("LobbyUI/btnPlay"), play);
    EXPECT_EQ(root->Find("LobbyUI/missing"), nullptr);
    EXPECT_EQ(root->FindDescendant("btnPlay"), play);
    EXPECT_EQ(play->Path(), "Canvas/LobbyUI/btnPlay");
    EXPECT_NE(root->FindAs<Text>("LobbyUI/txtTitle"), nullptr);
    // The element exists, but it is a Button, so the typed lookup gives null rather than a wrongly
    // typed pointer.
    EXPECT_EQ(root->FindAs<Text>("LobbyUI/btnPlay"), nullptr);
}

TEST(Element, DestroyIsDeferredAndWeakReferencesSeeTheElementGo) {
    auto root = Canvas();
    auto* token = root->Add<Image>("Token");
    Weak<Image> weak(token);
    token->Destroy();
    // Destroy takes effect for visibility and lookup at once; only the freeing waits for
    // RemoveDestroyed.
    EXPECT_FALSE(token->ActiveInHierarchy());
    EXPECT_EQ(root->Find("Token"), nullptr);
    EXPECT_TRUE(weak);  // still there until the end of the frame
    root->RemoveDestroyed();
    EXPECT_FALSE(weak);
    EXPECT_EQ(weak.Get(), nullptr);
}

TEST(Element, VisibilityFollowsTheWholeChain) {
    auto root = Canvas();
    auto* panel = root->Add<Element>("Panel");
    auto* child = panel->Add<Element>("Child");
    panel->SetActive(false);
    // Active() is the element's own flag, which hiding a parent leaves alone. That is why showing
    // the panel again brings the child back without touching it.
    EXPECT_TRUE(child->Active());
    EXPECT_FALSE(child->ActiveInHierarchy());
    panel->SetActive(true);
    EXPECT_TRUE(child->ActiveInHierarchy());
}

TEST(Element, AnchorsPivotAndStretchPlaceRectsOnTheReferenceCanvas) {
    auto root = Canvas();
    auto* full = root->Add<Element>("Full");
    // The margins are left 40, bottom 100, right 40 and top 200, leaving 1080 - 80 = 1000 by 1920
    // - 300 = 1620.
    full->Stretch(40, 100, 40, 200);
    EXPECT_EQ(full->RectSize(), (Vec2{1000, 1620}));
    EXPECT_NEAR(full->WorldPosition().x, 540, 1e-3);
    EXPECT_NEAR(full->WorldPosition().y, 100 + 1620 / 2.0, 1e-3);

    auto* corner = root->Add<Element>("TopLeft");
    // Anchor (0, 1) is the canvas point (0, 1920), and the local position moves the pivot to (20,
    // 1890). With the pivot at the top left, the rect covers x 20 to 220 and y 1790 to 1890, so y
    // 1700 falls below it.
    corner->SetAnchor({0, 1});
    corner->pivot = {0, 1};
    corner->size = {200, 100};
    corner->localPosition = {20, -30};
    EXPECT_NEAR(corner->WorldPosition().x, 20, 1e-3);
    EXPECT_NEAR(corner->WorldPosition().y, 1890, 1e-3);
    EXPECT_TRUE(corner->ContainsWorldPoint({30, 1880}));
    EXPECT_FALSE(corner->ContainsWorldPoint({30, 1700}));
}

TEST(Element, RotatedAndScaledParentsCarryChildrenAndHitTests) {
    auto root = Canvas();
    auto* board = root->Add<Element>("Board");
    board->size = {1000, 1000};
    board->localPosition = {0, 0};
    board->rotation = 90;
    auto* cell = board->Add<Image>("Cell");
    cell->size = {50, 50};
    cell->localPosition = {300, 0};
    // The board's centre is the canvas centre; turning a quarter moves +x to +y.
    const Vec2 at = cell->WorldPosition();
    EXPECT_NEAR(at.x, 540, 1e-2);
    EXPECT_NEAR(at.y, 960 + 300, 1e-2);
    // The cell's centre is at (540, 1260) and its half size is 25, so a point 20 above is inside.
    // (840, 960) is where the cell would be if the hit test ignored the rotation.
    EXPECT_TRUE(cell->ContainsWorldPoint({540, 1280}));
    EXPECT_FALSE(cell->ContainsWorldPoint({840, 960}));

    cell->SetWorldPosition({640, 960});
    EXPECT_NEAR(cell->WorldPosition().x, 640, 1e-2);
    EXPECT_NEAR(cell->WorldPosition().y, 960, 1e-2);

    board->scale = {0.5f, 0.5f};
    // The cell was 100 to the right of the board's centre; halving the board's scale halves that
    // distance, giving 540 + 50.
    EXPECT_NEAR(cell->WorldPosition().x, 590, 1e-2);

    // Scaled to nothing, it covers no point, not even its own pivot.
    board->scale = {0, 0};
    EXPECT_FALSE(cell->ContainsWorldPoint(cell->WorldPosition()));
    EXPECT_FALSE(cell->ContainsWorldPoint({10, 10}));
}

TEST(Element, ReparentingKeepsOwnershipAndRefusesCycles) {
    auto root = Canvas();
    auto* a = root->Add<Element>("A");
    auto* b = root->Add<Element>("B");
    auto* token = a->Add<Element>("Token");
    token->SetParent(b);
    EXPECT_EQ(token->Parent(), b);
    EXPECT_EQ(b->Find("Token"), token);
    b->SetParent(token);  // would put B under its own child
    // The refused call leaves B where it was, still under the root.
    EXPECT_EQ(b->Parent(), root.get());
    token->SetAsFirstSibling();
    b->Add<Element>("Second");
    // Second was added after Token, so it must move ahead of it to become the front child.
    b->Find("Second")->SetAsFirstSibling();
    EXPECT_EQ(b->Children().front()->Name(), "Second");
}

TEST(Elements, InputFieldKeepsToItsContentTypeAndLimit) {
    struct Case {
        ContentType type;
        int limit;
        std::string typed;
        std::string kept;
    };
    // A limit of 0 means no limit. The limit counts characters that are kept: cutting the first
    // input to ten before filtering would leave only 9876543. In the decimal case the second point
    // is dropped but the digit after it stays.
    const Case cases[] = {
        {ContentType::IntegerNumber, 10, "98a76-54x3210", "9876543210"},
        {ContentType::DecimalNumber, 0, "12.5.0", "12.50"},
        {ContentType::Standard, 6, "नमस्ते दुनिया", "नमस्ते"},  // six code points
        {ContentType::Email, 0, "a b@c.d", "ab@c.d"},
    };
    for (const auto& c : cases) {
        InputField field("f");
        field.contentType = c.type;
        field.characterLimit = c.limit;
        field.SetText(c.typed);
        EXPECT_EQ(field.TextValue(), c.kept) << c.typed;
    }
    InputField password("p");
    password.contentType = ContentType::Password;
    password.placeholder = "Password";
    EXPECT_EQ(password.DisplayText(), "");
    EXPECT_EQ(password.TextValue(), "");
    EXPECT_TRUE(password.ShowsPlaceholder());
    password.SetText("पास1");
    // One star stands for each code point, not each byte: three Devanagari code points and one
    // digit give four.
    EXPECT_EQ(password.DisplayText(), "****");
    EXPECT_FALSE(password.ShowsPlaceholder());
}

TEST(Elements, HandlersThatThrowDoNotStopTheOthers) {
    Button button("btn");
    int ran = 0;
    button.AddListener([&] { ++ran; });
    button.AddListener([] { throw std::runtime_error("bad handler"); });
    button.AddListener([&] { ++ran; });
    button.Click();
    // Both counting handlers ran, the second of them after the throwing one, and the exception did
    // not leave Click().
    EXPECT_EQ(ran, 2);
    button.interactable = false;
    button.Click();
    EXPECT_EQ(ran, 2);
}

TEST(Elements, ToggleAndDropdownNotifyOnlyOnChange) {
    Toggle toggle("t");
    std::vector<bool> seen;
    toggle.onValueChanged.push_back([&](bool on) { seen.push_back(on); });
    toggle.SetIsOn(true);
    toggle.SetIsOn(true);
    // The second argument suppresses the notification but the state still changes, so Flip() then
    // turns the toggle on and reports true a second time.
    toggle.SetIsOn(false, false);
    toggle.Flip();
    EXPECT_EQ(seen, (std::vector<bool>{true, true}));

    Dropdown dropdown("d");
    dropdown.options = {"Bank", "Paytm", "UPI"};
    std::vector<int> chosen;
    dropdown.onValueChanged.push_back([&](int i) { chosen.push_back(i); });
    EXPECT_TRUE(dropdown.SetValue(2));
    // The result tells whether the index is valid, not whether the value changed: choosing 2 again
    // succeeds but notifies nobody.
    EXPECT_TRUE(dropdown.SetValue(2));
    EXPECT_FALSE(dropdown.SetValue(3));
    EXPECT_FALSE(dropdown.SetValue(-1));
    EXPECT_EQ(chosen, (std::vector<int>{2}));
    EXPECT_EQ(dropdown.Caption(), "UPI");
}

TEST(Elements, ScrollListStacksItemsAndScrollsWithinTheContent) {
    auto root = Canvas();
    auto* list = root->Add<ScrollList>("History");
    list->size = {800, 500};
    for (int i = 0; i < 5; ++i) list->Content()->Add<Image>("Row" + std::to_string(i))->size = {760, 200};
    list->LayoutItems(10, 0);
    // Five rows of 200 with four gaps of 10 make 1040 units of content; less the view of 500, that
    // leaves 540 to scroll.
    EXPECT_NEAR(list->MaximumOffset(), 5 * 200 + 4 * 10 - 500, 1e-3);
    list->ScrollBy(10000);
    EXPECT_NEAR(list->Offset(), list->MaximumOffset(), 1e-3);
    list->ScrollBy(-20000);
    EXPECT_EQ(list->Offset(), 0);
    // The first row's top sits at the top of the view.
    auto* first = list->Content()->Find("Row0");
    // The list's position is its centre, so its top edge is half of 500 above it.
    EXPECT_NEAR(first->WorldPosition().y, list->WorldPosition().y + 250, 1e-3);
}
