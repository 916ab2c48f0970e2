/*
 * Keeps one optional AppState per thread and lends it to one guard at a time. A guard gets the
 * state only if the slot is filled and not held; giving it back clears the mark and then reports
 * to state_access_given_back.
 */
#include "ui/window/app_state.h"

#include <utility>

#include "ui/window/state_work.h"

namespace sonarel::ui {
namespace {

struct Slot {
  std::optional<AppState> state;
  bool held = false;
};

Slot& slot() {
  thread_local Slot value;
  return value;
}

}  // namespace

RunKind run_kind(const AppState& state) {
  if (state.sound.stop_flag) return state.sound.keeping ? RunKind::keeping : RunKind::listening;
  return state.file.stop_flag ? RunKind::file : RunKind::none;
}

void fill_app_state(AppState state) { slot().state.emplace(std::move(state)); }

std::optional<AppState> take_app_state() {
  Slot& s = slot();
  std::optional<AppState> taken = std::move(s.state);
  s.state.reset();
  s.held = false;
  drop_waiting_state_work();
  return taken;
}

AppStateAccess::AppStateAccess() noexcept {
  Slot& s = slot();
  // A refused guard keeps a null state_, so its destructor leaves the outer holder's mark alone.
  if (!s.state || s.held) return;
  s.held = true;
  state_ = &*s.state;
}

AppStateAccess::~AppStateAccess() { release(); }

void AppStateAccess::release() noexcept {
  if (state_ == nullptr) return;
  // Read before the pointer is dropped, because the call below comes after access has ended.
  const HWND main_window = state_->main_window;
  state_ = nullptr;
  slot().held = false;
  state_access_given_back(main_window);
}

bool app_state_filled() noexcept { return slot().state.has_value(); }

const AppState* peek_app_state() noexcept {
  Slot& s = slot();
  if (!s.state || s.held) return nullptr;
  return &*s.state;
}

}  // namespace sonarel::ui
