// The history context menu, asked for with the keyboard and the mouse through the main
// window's own message handling.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "main_window_harness.h"
#include "message_script.h"
#include "platform/windows/utf16.h"
#include "recording_shell.h"
#include "ui/commands/history_commands.h"
#include "ui/commands/history_context_menu.h"

namespace sonarel::ui::testing {
namespace {

using HistoryContextMenuTest = MainWindowTest;

// The corner is in screen coordinates, the same as expected_keyboard_position gives, so the two
// compare directly.
POINT menu_corner(HWND menu_window) {
  RECT rect{};
  GetWindowRect(menu_window, &rect);
  return POINT{rect.left, rect.top};
}

POINT expected_keyboard_position(HWND list, int item) {
  RECT rect{};
  // The list gives the item's rectangle in its own client coordinates, hence the conversion to the
  // screen below. An item with left 0 and bottom 34 gives the client point (20, 34).
  SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&rect));
  POINT point{rect.left + 20, rect.bottom};
  ClientToScreen(list, &point);
  return point;
}

TEST_F(HistoryContextMenuTest, NoMenuForAnEmptyHistory) {
  start({});
  // Starts as a value that is not null, so the test passes only if the second step ran and found
  // no menu.
  HWND seen = reinterpret_cast<HWND>(1);
  run_steps({[&] {
               SetFocus(history_list);
               post_key(history_list, VK_APPS);
               // The key and the mouse message are both queued before the next step looks, so
               // neither way may open a menu.
               PostMessageW(main_window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(history_list), MAKELPARAM(200, 200));
             },
             [&] {
               seen = open_popup_menu();
               // A menu that did open is closed, so that a failure does not leave the menu's own
               // loop running.
               if (seen != nullptr) post_key(seen, VK_ESCAPE);
             }});
  EXPECT_EQ(seen, nullptr);
  EXPECT_EQ(status_text(), L"Press F5 or the Recognise button to listen.");
}

TEST_F(HistoryContextMenuTest, ShiftF10OpensTheNineCommandsBelowTheSelectedItem) {
  start(five_tracks());
  POINT corner{-1, -1};
  POINT expected{};
  std::vector<std::wstring> texts;
  std::vector<UINT> ids;
  std::vector<UINT> states;
  run_steps({[&] {
               SetFocus(history_list);
               select(2);
               // Measured after select(2), because selecting an item can scroll the list and move
               // its rectangle.
               expected = expected_keyboard_position(history_list, 2);
               set_modifiers(false, true);
               // Windows reports F10 as a system key, and its default handling turns Shift+F10
               // into WM_CONTEXTMENU. The Shift state set just before is what tells it from plain
               // F10, which goes to the menu bar.
               PostMessageW(history_list, WM_SYSKEYDOWN, VK_F10, 1);
             },
             [&] {
               HWND menu_window = open_popup_menu();
               ASSERT_NE(menu_window, nullptr);
               corner = menu_corner(menu_window);
               // A popup menu's window is not its menu handle; MN_GETHMENU asks the window for the
               // handle that the GetMenu calls need.
               auto menu = reinterpret_cast<HMENU>(SendMessageW(menu_window, MN_GETHMENU, 0, 0));
               // The texts, ids and states are copied out while the menu is open, so the checks
               // after run_steps do not depend on the menu still existing.
               for (int i = 0; i < GetMenuItemCount(menu); ++i) {
                 wchar_t text[64]{};
                 GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
                 texts.emplace_back(text);
                 ids.push_back(GetMenuItemID(menu, i));
                 states.push_back(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION));
               }
               post_key(menu_window, VK_ESCAPE);
             },
             [&] { EXPECT_EQ(open_popup_menu(), nullptr); }});
  EXPECT_EQ(corner.x, expected.x);
  EXPECT_EQ(corner.y, expected.y);
  // The sizes must agree before the loop uses one index for both lists.
  ASSERT_EQ(texts.size(), kHistoryMenuItems.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i], platform::to_utf16(kHistoryMenuItems[i].text));
    EXPECT_EQ(ids[i], static_cast<UINT>(kHistoryMenuItems[i].command));
    // The state also carries other bits, so only the ones that would make an item unusable, a
    // separator or ticked are tested.
    EXPECT_EQ(states[i] & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_CHECKED), 0u) << i;
  }
  // The loop above compares the menu with the table it is built on, so a wrong text in the table
  // would pass there. These literals pin the wording itself. The tab separates the label from the
  // shortcut shown at the right.
  EXPECT_EQ(texts[0], L"&Open on Shazam\tEnter");
  EXPECT_EQ(texts[4], L"&Delete\tDelete");
  EXPECT_EQ(texts[5], L"&Find\u2026\tCtrl+F");
  EXPECT_EQ(texts[6], L"&Export history\u2026\tCtrl+E");
  EXPECT_EQ(texts[7], L"C&lear history\u2026");
  EXPECT_TRUE(shell_requests().empty());  // dismissed: no command
}

TEST(HistoryMenuItems, EachHasAnAccessKeyOfItsOwn) {
  std::wstring letters;
  for (const HistoryMenuItem& item : kHistoryMenuItems) {
    const std::wstring text = platform::to_utf16(item.text);
    const std::size_t at = text.find(L'&');
    ASSERT_LT(at + 1, text.size()) << item.text;
    // Lower case, because menus ignore case in access keys: "&Find" gives f and "C&lear" gives l.
    const wchar_t letter = static_cast<wchar_t>(towlower(text[at + 1]));
    // Were two items to share a letter, pressing it would only move the highlight between them
    // instead of running a command.
    EXPECT_EQ(letters.find(letter), std::wstring::npos) << item.text;
    letters += letter;
  }
}

TEST_F(HistoryContextMenuTest, KeyboardMenuSitsTwentyPixelsRightOfTheItemsLeftEdgeAtItsBottom) {
  // The menu is placed at the item that is selected, or at item 0 without a selection.
  struct Case {
    int selected;
    int placed_at;
  };
  // In the last case -1 clears the selection, and the menu falls back to item 0.
  const Case cases[] = {{0, 0}, {3, 3}, {4, 4}, {-1, 0}};
  start(five_tracks());
  for (const Case& c : cases) {
    POINT corner{-1, -1};
    POINT expected{};
    run_steps({[&] {
                 select(c.selected);
                 expected = expected_keyboard_position(history_list, c.placed_at);
                 // A position of -1 is how Windows marks a menu asked for with the keyboard, where
                 // there is no pointer position to use.
                 PostMessageW(main_window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(history_list), -1);
               },
               [&] {
                 HWND menu_window = open_popup_menu();
                 ASSERT_NE(menu_window, nullptr);
                 corner = menu_corner(menu_window);
                 post_key(menu_window, VK_ESCAPE);
               }});
    EXPECT_EQ(corner.x, expected.x) << c.selected;
    EXPECT_EQ(corner.y, expected.y) << c.selected;
  }
}

TEST_F(HistoryContextMenuTest, MouseMenuOpensAtThePointerFromAnyWindow) {
  start(five_tracks());
  POINT corner{-1, -1};
  run_steps({[&] {
               // A right-click on the button gives the same menu.
               PostMessageW(main_window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(recognise_button), MAKELPARAM(300, 250));
             },
             [&] {
               HWND menu_window = open_popup_menu();
               ASSERT_NE(menu_window, nullptr);
               corner = menu_corner(menu_window);
               post_key(menu_window, VK_ESCAPE);
             }});
  // The given point comes back unchanged as the menu's corner. It has to leave room for the menu,
  // since Windows shifts one that would run off the screen.
  EXPECT_EQ(corner.x, 300);
  EXPECT_EQ(corner.y, 250);
}

TEST(HistoryMenuPosition, ReadsMouseCoordinatesAsSignedHalves) {
  struct Case {
    LPARAM lparam;
    POINT expected;
  };
  // Screens to the left of or above the main one have negative coordinates. MAKELPARAM(-5, 7)
  // keeps -5 as the low word 0xFFFB, which read without a sign would be 65531. A -1 in one half
  // alone is still a mouse position; only both halves together mean the keyboard.
  const Case cases[] = {
      {MAKELPARAM(10, 20), {10, 20}},
      {MAKELPARAM(-5, 7), {-5, 7}},
      {MAKELPARAM(1280, -1), {1280, -1}},
      {MAKELPARAM(0xFFFF, 12), {-1, 12}},
  };
  for (const Case& c : cases) {
    // The null list and item 0 show that a mouse position is worked out from lparam alone.
    const POINT at = history_menu_position(nullptr, 0, c.lparam);
    EXPECT_EQ(at.x, c.expected.x);
    EXPECT_EQ(at.y, c.expected.y);
  }
}

TEST_F(HistoryContextMenuTest, ChosenCommandActsOnTheSelection) {
  start(five_tracks());
  run_steps({[&] {
               select(3);
               PostMessageW(main_window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(history_list), MAKELPARAM(50, 60));
             },
             [&] { PostMessageW(open_popup_menu(), WM_CHAR, 'y', 0); },
             [&] {
               // The selection moves between the two menus, so the second command shows that it
               // acts on item 1 and not on the item used before.
               select(1);
               PostMessageW(main_window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(history_list), -1);
             },
             [&] {
               HWND menu_window = open_popup_menu();
               post_key(menu_window, VK_DOWN);  // the first item is highlighted by the keyboard
               post_key(menu_window, VK_RETURN);
             }});
  // Comparing the whole list also checks the order and that each choice made a single request: the
  // access key y for item 3, then the first menu entry for item 1.
  EXPECT_EQ(shell_requests(), (std::vector<std::string>{"https://www.youtube.com/results?search_query=Artist+3+Song+3",
                                                        "https://www.shazam.com/track/1"}));
}

TEST_F(HistoryContextMenuTest, DeleteFromTheMenu) {
  start(five_tracks());
  run_steps({[&] {
               // Item 4 is the last of five, the case where no item moves up into the deleted
               // one's place.
               select(4);
               PostMessageW(main_window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(history_list), -1);
             },
             [&] { PostMessageW(open_popup_menu(), WM_CHAR, 'd', 0); }});
  EXPECT_EQ(held_entries().size(), 4u);
  // With four entries left the last index is 3, so the selection goes to the new last item instead
  // of being lost.
  EXPECT_EQ(list_selection(), 3);
  EXPECT_EQ(status_text(), L"Deleted Artist 4 \u2013 Song 4");
}

}  // namespace
}  // namespace sonarel::ui::testing
