#pragma once

#include <windows.h>
#include <mmdeviceapi.h>
#include <wrl/client.h>

#include <memory>
#include <string>

namespace sonarel::audio {

// Follows the system's default endpoint of one kind of sound (eCapture or eRender, the
// eConsole role) through IMMNotificationClient, and says when it is no longer the one
// that was opened. The notification only records the move and sets the capture's event;
// the capture thread asks between reads and does the reopening itself.
class DefaultEndpointWatch {
 public:
  // Registers with `enumerator`; `followed_id` is the default's id when the stream was
  // opened, `wake` the stream's event (duplicated, so it outlives neither side).
  // `awaited_id`, when not empty, is a chosen endpoint that was missing: its becoming
  // active again counts as a move too.
  DefaultEndpointWatch(Microsoft::WRL::ComPtr<IMMDeviceEnumerator> enumerator, EDataFlow flow, std::wstring followed_id,
                       HANDLE wake, std::wstring awaited_id = {});
  DefaultEndpointWatch(const DefaultEndpointWatch&) = delete;
  DefaultEndpointWatch& operator=(const DefaultEndpointWatch&) = delete;
  ~DefaultEndpointWatch();

  // True when a notification said the default moved since the last call, or that the
  // awaited endpoint's state changed and it is now active and of the flow; with
  // `ask_system`, also when the default's id now differs from the followed one or the
  // awaited endpoint is active and of the flow.
  bool moved(bool ask_system);

 private:
  class Notifier;
  Microsoft::WRL::ComPtr<IMMDeviceEnumerator> enumerator_;
  EDataFlow flow_;
  std::wstring followed_id_;
  std::wstring awaited_id_;
  Notifier* notifier_ = nullptr;  // one reference of ours, released after unregistering
  bool registered_ = false;
};

// The endpoint's id; empty when it cannot be read.
std::wstring endpoint_id(IMMDevice& device);

// The endpoint `id` when it is there, active and of `flow`; none otherwise. The one test
// of a chosen device: a stored id of the other kind (an output's id chosen as the
// microphone) is never that device, neither when opening nor when awaiting its return.
Microsoft::WRL::ComPtr<IMMDevice> active_endpoint(IMMDeviceEnumerator& enumerator, const std::wstring& id,
                                                  EDataFlow flow);

}  // namespace sonarel::audio
