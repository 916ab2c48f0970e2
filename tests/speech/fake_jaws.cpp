// A stand-in for JAWS's API object in the tests: an in-process COM server whose class is
// registered under the ProgID "FreedomSci.JawsApi" (HKLM\Software\Classes, by
// DllRegisterServer) and whose IDispatch has one method, SayString(text, flush). Each
// call appends "flush<TAB>text" (flush 1 or 0, text in UTF-8) and a line feed to the file
// named by the environment variable SONAREL_FAKE_JAWS_LOG, and returns true. Never shipped.

#include <windows.h>
#include <oleauto.h>
#include <olectl.h>

#include <atomic>
#include <string>

namespace {

// {6B0A3C2E-5F1D-4E8A-9C2B-7D3E1F0A4B51}
constexpr CLSID kFakeJawsClsid = {0x6b0a3c2e, 0x5f1d, 0x4e8a, {0x9c, 0x2b, 0x7d, 0x3e, 0x1f, 0x0a, 0x4b, 0x51}};
// Must spell the same id as kFakeJawsClsid: registration writes this text, while DllGetClassObject
// compares the binary form. If they differed, COM would find the DLL and be refused the class.
constexpr wchar_t kClsidText[] = L"{6B0A3C2E-5F1D-4E8A-9C2B-7D3E1F0A4B51}";
// GetIDsOfNames hands this number out and Invoke accepts no other.
constexpr DISPID kSayStringId = 1;

// Kept from DllMain so that registration writes the path of this DLL; a null module would give the
// path of the program that loaded it.
HMODULE this_module = nullptr;
// Live FakeJaws objects, counted in the constructor and in the last Release; DllCanUnloadNow reads
// it.
std::atomic<long> objects{0};

std::string utf8(const wchar_t* text, int length) {
  // WideCharToMultiByte treats a length of 0 as an error, so an empty text returns early.
  if (length <= 0) return {};
  // The first call only measures. As the length is explicit, the size includes no terminating
  // null.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  return out;
}

void record(BSTR text, bool flush) {
  wchar_t path[MAX_PATH] = {};
  // Without the variable nothing is written, yet the caller still gets true from SayString.
  if (GetEnvironmentVariableW(L"SONAREL_FAKE_JAWS_LOG", path, MAX_PATH) == 0) return;
  const std::string line =
      std::string(flush ? "1\t" : "0\t") + utf8(text, static_cast<int>(SysStringLen(text))) + "\n";
  // Append access alone puts each write at the end of the file, and sharing lets a test read it
  // meanwhile. SayString("Hi", false) adds "0", a tab, "Hi" and a line feed.
  HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

class FakeJaws final : public IDispatch {
 public:
  FakeJaws() { ++objects; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied first, because the member no longer exists after the delete.
    const ULONG left = --references_;
    if (left == 0) {
      --objects;
      delete this;
    }
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Looks up one name at a time, so named arguments are not supported. The TRUE makes the
  // comparison ignore case, as late-bound callers expect.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1 || names == nullptr || ids == nullptr) return E_INVALIDARG;
    if (CompareStringOrdinal(names[0], -1, L"SayString", -1, TRUE) != CSTR_EQUAL) {
      ids[0] = DISPID_UNKNOWN;
      return DISP_E_UNKNOWNNAME;
    }
    ids[0] = kSayStringId;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                                   EXCEPINFO*, UINT* bad_argument) override {
    if (id != kSayStringId) return DISP_E_MEMBERNOTFOUND;
    if ((flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
    if (parameters == nullptr || parameters->cArgs != 2 || parameters->cNamedArgs != 0) return DISP_E_BADPARAMCOUNT;
    // Arguments arrive last first: rgvarg[1] is the text, rgvarg[0] the flush flag.
    VARIANT text;
    VariantInit(&text);
    // Converts into a variant of its own, so the caller's arguments stay unchanged and other types
    // are accepted too: an integer 1 as the flush flag becomes VARIANT_TRUE.
    if (FAILED(VariantChangeType(&text, &parameters->rgvarg[1], 0, VT_BSTR))) {
      if (bad_argument != nullptr) *bad_argument = 0;
      return DISP_E_TYPEMISMATCH;
    }
    VARIANT flush;
    VariantInit(&flush);
    if (FAILED(VariantChangeType(&flush, &parameters->rgvarg[0], 0, VT_BOOL))) {
      // The converted text is this method's own copy and must be freed on this way out as well.
      VariantClear(&text);
      if (bad_argument != nullptr) *bad_argument = 1;
      return DISP_E_TYPEMISMATCH;
    }
    record(text.bstrVal, flush.boolVal != VARIANT_FALSE);
    VariantClear(&text);
    // A caller that ignores the return value may pass null. The variant is initialised, not
    // cleared, since its old contents may be garbage.
    if (result != nullptr) {
      VariantInit(result);
      result->vt = VT_BOOL;
      result->boolVal = VARIANT_TRUE;
    }
    return S_OK;
  }

 private:
  // Private, so an object can only be made with new and ended by Release.
  ~FakeJaws() = default;
  // Starts at 1 for the creator, which must release it once.
  std::atomic<ULONG> references_{1};
};

// One static object serves every request, so its counts are fixed numbers and QueryInterface need
// not add a reference.
class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }   // static: never freed
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* object = new FakeJaws();
    const HRESULT hr = object->QueryInterface(iid, out);
    // Gives back the creator's reference. After a successful query the count goes from 2 to 1, the
    // caller's; after a failed one it goes from 1 to 0 and the object is freed.
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory factory;

// Machine-wide, as JAWS's own installer registers its object. (Wine 8's COM does not read
// the per-user HKCU\Software\Classes.)
const HKEY kClassesRoot = HKEY_LOCAL_MACHINE;

// A null value name sets the key's default value, and the key is created if absent. The size is in
// bytes and includes the terminating null: three characters make 8 bytes.
LSTATUS set_default(const std::wstring& key, const std::wstring& value) {
  return RegSetKeyValueW(kClassesRoot, key.c_str(), nullptr, REG_SZ, value.c_str(),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) this_module = instance;
  return TRUE;
}

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (clsid != kFakeJawsClsid) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(iid, out);
}

HRESULT STDAPICALLTYPE DllCanUnloadNow() { return objects.load() == 0 ? S_OK : S_FALSE; }

HRESULT STDAPICALLTYPE DllRegisterServer() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(this_module, path, MAX_PATH);
  const std::wstring classes = L"Software\\Classes\\";
  const std::wstring server = classes + L"CLSID\\" + kClsidText + L"\\InprocServer32";
  // COM follows these in turn: the ProgID leads to the class id, and the class id to the DLL's
  // path. A failure returns at once and leaves the values already written in place.
  if (set_default(classes + L"FreedomSci.JawsApi\\CLSID", kClsidText) != ERROR_SUCCESS ||
      set_default(classes + L"CLSID\\" + kClsidText, L"Fake JAWS API of the sonarel tests") != ERROR_SUCCESS ||
      set_default(server, path) != ERROR_SUCCESS)
    return SELFREG_E_CLASS;
  // "Both" lets COM create the object directly in a single-threaded or a multithreaded apartment,
  // without a proxy; the counters are atomic.
  const wchar_t model[] = L"Both";
  if (RegSetKeyValueW(kClassesRoot, server.c_str(), L"ThreadingModel", REG_SZ, model, sizeof model) !=
      ERROR_SUCCESS)
    return SELFREG_E_CLASS;
  return S_OK;
}

// Deletes both trees with their subkeys. Results are ignored, so unregistering something never
// registered also succeeds.
HRESULT STDAPICALLTYPE DllUnregisterServer() {
  const std::wstring classes = L"Software\\Classes\\";
  RegDeleteTreeW(kClassesRoot, (classes + L"FreedomSci.JawsApi").c_str());
  RegDeleteTreeW(kClassesRoot, (classes + L"CLSID\\" + kClsidText).c_str());
  return S_OK;
}

}  // extern "C"
