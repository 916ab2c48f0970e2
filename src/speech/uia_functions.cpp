#include "speech/uia_functions.h"

#include <atomic>

namespace sonarel::speech {
namespace {

template <typename Function>
void resolve(HMODULE module, const char* name, Function& function) {
  // GetProcAddress gives a generic function pointer; the signature is the documented one.
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

UiaFunctions load_from_system() {
  UiaFunctions functions;
  // Kept loaded for the life of the process.
  HMODULE module = LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return functions;
  resolve(module, "UiaClientsAreListening", functions.clients_are_listening);
  resolve(module, "UiaRaiseNotificationEvent", functions.raise_notification_event);
  resolve(module, "UiaReturnRawElementProvider", functions.return_raw_element_provider);
  resolve(module, "UiaHostProviderFromHwnd", functions.host_provider_from_hwnd);
  resolve(module, "UiaDisconnectProvider", functions.disconnect_provider);
  return functions;
}

// Set only by tests; UI Automation threads may read the functions while the UI runs.
std::atomic<const UiaFunctions*> replacement{nullptr};

}  // namespace

const UiaFunctions& system_uia_functions() {
  static const UiaFunctions functions = load_from_system();
  return functions;
}

const UiaFunctions& uia_functions() {
  const UiaFunctions* replaced = replacement.load();
  return replaced != nullptr ? *replaced : system_uia_functions();
}

void replace_uia_functions(const UiaFunctions& functions) {
  static UiaFunctions storage;
  storage = functions;
  replacement.store(&storage);
}

}  // namespace sonarel::speech
