/*
 * Turns endpoint notifications, which arrive on an audio service thread, into atomic flags and an
 * event, and lets the capture thread turn those flags into a yes or no. The notifier holds the
 * flags and counts its references, since both the watch and the system may hold it. The watch
 * registers it on construction, and moved() takes the flags and asks the system about devices only
 * where a flag or the caller calls for it.
 */
#include "audio/wasapi_default_watch.h"

#include <atomic>
#include <utility>

#include "platform/windows/unique_handle.h"

namespace sonarel::audio {

using Microsoft::WRL::ComPtr;

std::wstring endpoint_id(IMMDevice& device) {
  // GetId allocates the string and leaves freeing it to the caller, so an owner takes it before
  // the copy is made.
  PWSTR id = nullptr;
  if (FAILED(device.GetId(&id)) || id == nullptr) return {};
  const platform::UniqueCoTaskString owned(id);
  return std::wstring(owned.get());
}

ComPtr<IMMDevice> active_endpoint(IMMDeviceEnumerator& enumerator, const std::wstring& id, EDataFlow flow) {
  ComPtr<IMMDevice> device;
  // An empty id stops here, so a watch that awaits nothing gets no endpoint and goes on to compare
  // defaults.
  if (id.empty() || FAILED(enumerator.GetDevice(id.c_str(), device.GetAddressOf()))) return nullptr;
  DWORD state = 0;
  // GetDevice also finds endpoints that are disabled or unplugged, so the state has to be asked
  // separately.
  if (FAILED(device->GetState(&state)) || state != DEVICE_STATE_ACTIVE) return nullptr;
  ComPtr<IMMEndpoint> endpoint;
  // The flow is read through IMMEndpoint, as IMMDevice does not offer it.
  EDataFlow its_flow = eAll;
  if (FAILED(device.As(&endpoint)) || FAILED(endpoint->GetDataFlow(&its_flow)) || its_flow != flow) return nullptr;
  return device;
}

// Called by the audio service on a thread of its own: it only records and wakes. Whether
// the awaited endpoint is one to move to is asked later on the capture thread.
class DefaultEndpointWatch::Notifier final : public IMMNotificationClient {
 public:
  Notifier(EDataFlow flow, std::wstring followed_id, std::wstring awaited_id, HANDLE wake)
      : flow_(flow), followed_id_(std::move(followed_id)), awaited_id_(std::move(awaited_id)) {
    HANDLE copy = nullptr;
    // The copy carries just the right SetEvent needs. If duplicating fails, wake_ stays empty: the
    // flags are still recorded, but nothing wakes the capture thread for them.
    if (wake != nullptr &&
        DuplicateHandle(GetCurrentProcess(), wake, GetCurrentProcess(), &copy, EVENT_MODIFY_STATE, FALSE, 0)) {
      wake_.reset(copy);
    }
  }

  // Exchange reads and clears in one step, so a notification arriving between the two cannot be
  // lost.
  bool take_moved() { return moved_.exchange(false); }
  bool take_awaited_changed() { return awaited_changed_.exchange(false); }

  HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR default_id) override {
    if (flow != flow_ || role != eConsole) return S_OK;
    // A null id means no default is left and counts as a move; the null test must come first
    // because a wstring cannot be compared with null.
    if (default_id != nullptr && followed_id_ == default_id) return S_OK;
    note_move();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR id, DWORD state) override {
    if (!awaited_id_.empty() && id != nullptr && awaited_id_ == id && state == DEVICE_STATE_ACTIVE) {
      // The flag is set before the event, so a thread woken by the event finds it.
      awaited_changed_.store(true);
      if (wake_) SetEvent(wake_.get());
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override { return S_OK; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IMMNotificationClient)) {
      *object = static_cast<IMMNotificationClient*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    // The count is returned from the local copy, since the members are gone after the delete.
    if (left == 0) delete this;
    return left;
  }

 private:
  ~Notifier() = default;

  void note_move() {
    moved_.store(true);
    if (wake_) SetEvent(wake_.get());
  }

  // Starts at one for the creator's reference, which the watch's destructor gives back.
  std::atomic<ULONG> references_{1};
  std::atomic<bool> moved_{false};
  std::atomic<bool> awaited_changed_{false};
  const EDataFlow flow_;
  const std::wstring followed_id_;
  const std::wstring awaited_id_;
  platform::UniqueHandleNull wake_;
};

DefaultEndpointWatch::DefaultEndpointWatch(ComPtr<IMMDeviceEnumerator> enumerator, EDataFlow flow,
                                           std::wstring followed_id, HANDLE wake, std::wstring awaited_id)
    : enumerator_(std::move(enumerator)), flow_(flow), followed_id_(followed_id), awaited_id_(awaited_id) {
  notifier_ = new Notifier(flow, std::move(followed_id), std::move(awaited_id), wake);
  // Without notifications the ids are still compared when asked.
  registered_ = enumerator_ && SUCCEEDED(enumerator_->RegisterEndpointNotificationCallback(notifier_));
}

DefaultEndpointWatch::~DefaultEndpointWatch() {
  // Unregistering comes first, while our reference still keeps the notifier alive.
  if (registered_) enumerator_->UnregisterEndpointNotificationCallback(notifier_);
  notifier_->Release();
}

bool DefaultEndpointWatch::moved(bool ask_system) {
  // This returns before the awaited flag is taken, so with both flags set the second one stays for
  // the next call.
  if (notifier_->take_moved()) return true;
  if (!enumerator_) return false;
  const bool awaited_changed = notifier_->take_awaited_changed();
  if (!ask_system && !awaited_changed) return false;
  // The notification is only a hint: the endpoint may have gone again or be of the other flow, so
  // it is tested afresh.
  if (active_endpoint(*enumerator_.Get(), awaited_id_, flow_)) return true;
  if (!ask_system) return false;
  ComPtr<IMMDevice> current;
  // No default at all is a move too: opening again reports it.
  if (FAILED(enumerator_->GetDefaultAudioEndpoint(flow_, eConsole, current.GetAddressOf()))) return true;
  // An unreadable id comes back empty, which differs from a followed id that was read and so
  // counts as a move.
  return endpoint_id(*current.Get()) != followed_id_;
}

}  // namespace sonarel::audio
