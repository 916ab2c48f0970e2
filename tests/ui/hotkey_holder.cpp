// A second process that holds Ctrl+Alt+F5, as another program on the user's desktop
// would. Arguments: the names of two events: set the first once the key is held, and
// let go when the second is set (or after a minute).
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  HANDLE held = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[1]);
  HANDLE done = OpenEventW(SYNCHRONIZE, FALSE, argv[2]);
  if (held == nullptr || done == nullptr) return 3;
  if (!RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, VK_F5)) return 4;
  SetEvent(held);
  WaitForSingleObject(done, 60000);
  UnregisterHotKey(nullptr, 1);
  return 0;
}
