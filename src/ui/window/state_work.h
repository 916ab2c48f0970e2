#pragma once

// Work that needs the window's AppState and arrives while access is held further up the
// call stack: a message sent to the window while a handler waits in a call (another
// program's WM_COPYDATA during a cross-process call), or a message dispatched by a loop
// running under a handler. Such work waits in a queue of the UI thread and runs, in the
// order it came, as soon as access is free again; nothing is dropped, and the messages of
// one run keep their order.

#include <windows.h>

#include <functional>

#include "ui/window/app_state.h"

namespace sonarel::ui {

using StateWork = std::move_only_function<void(AppState&)>;

// Posted to the main window when work waits and access has been given back.
constexpr UINT WM_RUN_STATE_WORK = WM_APP + 30;

enum class StateWorkTaken {
  ran,       // done before the call returned
  queued,    // waits for access; runs when it is given back
  no_state,  // no state at all (before start-up filled it): not run, and dropped
};

// Runs the work now when access is free, after any work still waiting; queues it while
// access is held.
StateWorkTaken with_app_state(StateWork work);

// Runs the waiting work in order, as far as access lets it (the handler of WM_RUN_STATE_WORK,
// and the end of the message loop).
void run_waiting_state_work();

// Called by the state's access when it is given back: work that waits gets a
// WM_RUN_STATE_WORK posted to the main window.
void state_access_given_back(HWND main_window) noexcept;

// Forgets the waiting work; for tests that start the window more than once in one process.
void drop_waiting_state_work() noexcept;

}  // namespace sonarel::ui
