#include "ui/window/state_work.h"

#include <deque>
#include <utility>

namespace sonarel::ui {
namespace {

struct WaitingWork {
  std::deque<StateWork> queue;
  bool run_posted = false;  // a WM_RUN_STATE_WORK is on its way
  bool running = false;     // run_waiting_state_work is taking the queue
};

WaitingWork& waiting() {
  thread_local WaitingWork value;
  return value;
}

}  // namespace

StateWorkTaken with_app_state(StateWork work) {
  if (!app_state_filled()) return StateWorkTaken::no_state;
  // Behind whatever still waits, so that nothing overtakes it.
  waiting().queue.push_back(std::move(work));
  run_waiting_state_work();
  return waiting().queue.empty() ? StateWorkTaken::ran : StateWorkTaken::queued;
}

void run_waiting_state_work() {
  WaitingWork& w = waiting();
  if (w.running) return;  // an outer call is taking the queue and will reach this work
  w.running = true;
  w.run_posted = false;  // a later give-back may post again
  while (!w.queue.empty()) {
    AppStateAccess state;
    if (!state) break;  // held further up: runs when it is given back
    StateWork work = std::move(w.queue.front());
    w.queue.pop_front();
    work(*state);
  }
  w.running = false;
}

void state_access_given_back(HWND main_window) noexcept {
  WaitingWork& w = waiting();
  if (w.queue.empty() || w.running || w.run_posted || main_window == nullptr) return;
  w.run_posted = PostMessageW(main_window, WM_RUN_STATE_WORK, 0, 0) != FALSE;
}

void drop_waiting_state_work() noexcept {
  WaitingWork& w = waiting();
  w.queue.clear();
  w.run_posted = false;
  w.running = false;
}

}  // namespace sonarel::ui
