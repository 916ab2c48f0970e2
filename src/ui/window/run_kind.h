#pragma once

namespace sonarel::ui {

// What the window is doing: nothing, listening to a sound source once, recognising a
// file, or keeping listening.
enum class RunKind { none, listening, file, keeping };

}  // namespace sonarel::ui
