#pragma once

namespace sonarel::ui {

// What the window is doing: nothing, listening to a sound source, or recognising a file.
enum class RunKind { none, listening, file };

}  // namespace sonarel::ui
