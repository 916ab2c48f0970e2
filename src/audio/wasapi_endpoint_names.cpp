/*
 * Reads an endpoint's display name from its property store, giving an empty string when the store
 * or the value cannot be read.
 */
#include "audio/wasapi_endpoint_names.h"

#include <propidl.h>
#include <wrl/client.h>

#include "platform/windows/utf16.h"

namespace sonarel::audio {
namespace {

// PKEY_Device_FriendlyName, spelled out so no GUID library is needed for it.
constexpr PROPERTYKEY kFriendlyNameKey = {
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};

}  // namespace

std::string endpoint_friendly_name(IMMDevice& device) {
  Microsoft::WRL::ComPtr<IPropertyStore> properties;
  if (FAILED(device.OpenPropertyStore(STGM_READ, properties.GetAddressOf()))) return {};
  PROPVARIANT value;
  PropVariantInit(&value);
  std::string name;
  // GetValue can succeed with an empty variant, so the type is checked before the union's string
  // member is read.
  if (SUCCEEDED(properties->GetValue(kFriendlyNameKey, &value)) && value.vt == VT_LPWSTR && value.pwszVal != nullptr) {
    name = platform::to_utf8(value.pwszVal);
  }
  // Frees the string GetValue allocated, after it has been converted.
  PropVariantClear(&value);
  return name;
}

}  // namespace sonarel::audio
