#pragma once

#include <functional>

namespace sonarel::platform {

// Runs `body` on a new Windows thread that nobody waits for; its handle is closed at
// once. False when the thread cannot be created.
//
// Threads that are let go go through here rather than std::thread::detach: with this
// toolchain's thread library, detaching a std::thread that is already ending hands its
// record back for reuse while the thread still uses it, and a thread started next then
// crashes. A Windows thread keeps nothing of the sort.
[[nodiscard]] bool start_detached_thread(std::function<void()> body);

// Starts `body` on a thread of its own; false when no thread can be created. In the
// program start_detached_thread; in tests a stand-in, one that fails among them.
using ThreadStart = std::function<bool(std::function<void()> body)>;

}  // namespace sonarel::platform
