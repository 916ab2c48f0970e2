/*
 * Checks three things against worked values: the scaling of lengths by DPI, the places of the
 * window's four controls, and the exclusive access to the process-wide app state. The layout cases
 * run as one parameterised test, whose names come from each case. The state test needs a process
 * without app state at its start, fills one in, borrows it and takes it out again, so it leaves
 * none behind.
 */
#include <gtest/gtest.h>

#include "ui/window/app_state.h"
#include "ui/window/layout.h"

namespace sonarel::ui {
namespace {

TEST(Scaled, MultipliesByDpiOver96TruncatingAndTreatsLowDpiAs96) {
  struct Case {
    int n;
    UINT dpi;
    int expected;
  };
  // 460 at 120 DPI is 460 * 120 / 96 = 575 exactly; 38 gives 47.5 and so 47; -7 gives -8.75 and so
  // -8, since the cut goes toward zero and not down. DPI 0 and 72 leave 10 at 10.
  const Case cases[] = {
      {560, 96, 560}, {460, 96, 460}, {560, 120, 700}, {460, 120, 575}, {560, 144, 840},
      {460, 144, 690}, {38, 120, 47},  {10, 120, 12},   {102, 144, 153}, {10, 144, 15},
      {10, 0, 10},    {10, 72, 10},    {10, 96, 10},    {10, 97, 10},    {-7, 120, -8},
      {40, 192, 80},
  };
  for (const Case& c : cases) EXPECT_EQ(scaled(c.n, c.dpi), c.expected) << c.n << " at " << c.dpi;
}

struct LayoutCase {
  const char* name;
  int width;
  int height;
  UINT dpi;
  // In the order button, status, caption, list, which the names in the test below rely on.
  std::array<ControlPlace, 4> expected;
};

class MainWindowLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MainWindowLayout, PlacesTheFourControls) {
  const LayoutCase& c = GetParam();
  const auto places = main_window_layout(c.width, c.height, c.dpi);
  const char* names[] = {"button", "status", "caption", "list"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(places[i], c.expected[i]) << names[i] << " at (" << places[i].x << ", " << places[i].y << ") "
                                        << places[i].width << " x " << places[i].height;
  }
}

// At 120 DPI each length is cut before the sums: the margin 10 becomes 12 and 102 becomes 127, so
// the list starts at 12 + 127 = 139, where scaling 112 at once would give 140. Its width is 680 -
// 2 * 12 = 656 and its height 531 - 139 - 12 = 380.
INSTANTIATE_TEST_SUITE_P(
    Dpi, MainWindowLayout,
    ::testing::Values(
        // Client areas as the 560 × 460, 700 × 575 and 840 × 690 windows give them.
        LayoutCase{"At96", 544, 421, 96,
                   {{{10, 10, 140, 30}, {10, 48, 524, 36}, {10, 90, 524, 20}, {10, 112, 524, 299}}}},
        LayoutCase{"At120", 680, 531, 120,
                   {{{12, 12, 175, 37}, {12, 59, 656, 45}, {12, 112, 656, 25}, {12, 139, 656, 380}}}},
        LayoutCase{"At144", 816, 641, 144,
                   {{{15, 15, 210, 45}, {15, 72, 786, 54}, {15, 135, 786, 30}, {15, 168, 786, 458}}}},
        LayoutCase{"DpiZeroCountsAs96", 200, 200, 0,
                   {{{10, 10, 140, 30}, {10, 48, 180, 36}, {10, 90, 180, 20}, {10, 112, 180, 78}}}},
        // Lower than m + 102 + m + 40: the list keeps 40 and reaches below the client area;
        // narrower than the margins: the negative width is passed on.
        LayoutCase{"Tiny", 12, 30, 96,
                   {{{10, 10, 140, 30}, {10, 48, -8, 36}, {10, 90, -8, 20}, {10, 112, -8, 40}}}},
        LayoutCase{"TinyAt144", 20, 100, 144,
                   {{{15, 15, 210, 45}, {15, 72, -10, 54}, {15, 135, -10, 30}, {15, 168, -10, 60}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppStateAccess, IsExclusiveNeverWaitsAndIsEmptyWithoutState) {
  ASSERT_FALSE(take_app_state().has_value());
  EXPECT_FALSE(AppStateAccess{});
  EXPECT_EQ(peek_app_state(), nullptr);

  AppState state;
  state.sound.generation = 7;
  fill_app_state(std::move(state));
  {
    AppStateAccess outer;
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->sound.generation, 7u);
    // A second access on the same thread must come back empty; waiting here would hang the test.
    EXPECT_FALSE(AppStateAccess{});
    EXPECT_EQ(peek_app_state(), nullptr);
    // Gives the state back before the scope ends, so the next access succeeds while outer still
    // exists.
    outer.release();
    EXPECT_FALSE(outer);
    AppStateAccess again;
    EXPECT_TRUE(again);
  }
  ASSERT_NE(peek_app_state(), nullptr);
  EXPECT_EQ(peek_app_state()->sound.generation, 7u);
  // Moves the state out of the process-wide place, so the access after it finds nothing.
  const auto taken = take_app_state();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->sound.generation, 7u);
  EXPECT_FALSE(AppStateAccess{});
}

}  // namespace
}  // namespace sonarel::ui
