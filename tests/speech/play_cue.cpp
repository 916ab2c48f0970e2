// Plays one of sonarel's sound cues through the program's own player and waits until it
// has been heard: the cue test records what reaches the sound server meanwhile.
// Usage: play_cue listening_started|song_found|nothing_found

#include <windows.h>

#include <string>

#include "speech/cue_player.h"

int wmain(int argc, wchar_t** argv) {
  using sonarel::speech::Cue;
  const std::wstring name = argc > 1 ? argv[1] : L"song_found";
  const Cue cue = name == L"listening_started" ? Cue::listening_started
                  : name == L"nothing_found"   ? Cue::nothing_found
                                               : Cue::song_found;
  sonarel::speech::play_cue(cue);
  // PlaySound plays asynchronously; the cue is under 300 ms.
  Sleep(1500);
  return 0;
}
