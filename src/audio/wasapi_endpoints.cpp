/*
 * Lists the active endpoints of one kind by asking the system for its default first and then
 * walking the collection, marking the entry whose id matches. A failure to reach the audio system
 * ends the call with a text, while trouble with a single endpoint costs only that entry or its
 * name.
 */
#include "audio/wasapi_endpoints.h"

#include <windows.h>
#include <mmdeviceapi.h>
#include <wrl/client.h>

#include "audio/wasapi_default_watch.h"
#include "audio/wasapi_endpoint_names.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/utf16.h"
#include "platform/windows/windows_error.h"

namespace sonarel::audio {

using Microsoft::WRL::ComPtr;

std::expected<std::vector<ConnectedDevice>, std::string> connected_devices(EndpointKind kind) {
  // Declared before the COM pointers so that it is destroyed after them: they must be released
  // while the thread is still joined to COM.
  const platform::ComApartment apartment(COINIT_MULTITHREADED);
  ComPtr<IMMDeviceEnumerator> enumerator;
  HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                reinterpret_cast<void**>(enumerator.GetAddressOf()));
  if (FAILED(hr)) return std::unexpected(platform::windows_error_text("audio system", hr));

  const EDataFlow flow = kind == EndpointKind::input ? eCapture : eRender;
  std::wstring default_id;
  // Having no default is not an error: default_id stays empty and no entry is marked.
  if (ComPtr<IMMDevice> device; SUCCEEDED(enumerator->GetDefaultAudioEndpoint(flow, eConsole, device.GetAddressOf()))) {
    default_id = endpoint_id(*device.Get());
  }
  ComPtr<IMMDeviceCollection> collection;
  hr = enumerator->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, collection.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(platform::windows_error_text("audio system", hr));
  UINT count = 0;
  hr = collection->GetCount(&count);
  if (FAILED(hr)) return std::unexpected(platform::windows_error_text("audio system", hr));

  std::vector<ConnectedDevice> devices;
  for (UINT i = 0; i < count; ++i) {
    ComPtr<IMMDevice> device;
    if (FAILED(collection->Item(i, device.GetAddressOf()))) continue;
    const std::wstring id = endpoint_id(*device.Get());
    // Without an id the endpoint could not be found again, and an empty id would also match an
    // empty default_id and be marked as the default.
    if (id.empty()) continue;
    devices.push_back({{platform::to_utf8(id), endpoint_friendly_name(*device.Get())}, id == default_id});
  }
  return devices;
}

}  // namespace sonarel::audio
