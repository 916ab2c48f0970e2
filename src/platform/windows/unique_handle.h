/*
 * Gives Windows handles, strings and COM initialization a single owner that undoes them on
 * destruction. UniqueHandle keeps one value and closes it through the function given as template
 * argument; release hands it out unclosed, reset puts another in its place, and moving is built
 * from those two. A value equal to the invalid one counts as empty and is never passed to the
 * close function.
 */
#pragma once

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <utility>

namespace sonarel::platform {

// One small owner for every kind of Windows handle: the close function and the
// invalid value are template arguments, so each kind is a one-line alias below.
template <typename Handle, auto Close, auto Invalid = Handle{}>
class UniqueHandle {
 public:
  UniqueHandle() noexcept = default;
  explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    // The source is emptied before reset closes what this owner held, so the two never own the
    // same handle.
    if (this != &other) reset(other.release());
    return *this;
  }
  ~UniqueHandle() { reset(); }

  [[nodiscard]] Handle get() const noexcept { return handle_; }
  [[nodiscard]] bool valid() const noexcept { return handle_ != invalid(); }
  explicit operator bool() const noexcept { return valid(); }

  // The caller must close what it gets; this owner is empty afterwards.
  Handle release() noexcept { return std::exchange(handle_, invalid()); }
  void reset(Handle handle = invalid()) noexcept {
    Handle old = std::exchange(handle_, handle);
    if (old != invalid()) Close(old);
  }

 private:
  static Handle invalid() noexcept {
    // `Invalid` may be a function to call or a plain value; a default such as a null handle cannot
    // be called and takes the second branch.
    if constexpr (requires { Invalid(); }) return Invalid();
    else return Invalid;
  }
  Handle handle_ = invalid();
};

// INVALID_HANDLE_VALUE is an integer cast to a pointer, which is no constant expression and so
// cannot be a template argument itself; a function returning it can.
inline HANDLE invalid_handle_value() noexcept { return INVALID_HANDLE_VALUE; }

using UniqueHandleNull = UniqueHandle<HANDLE, &::CloseHandle>;                       // events, threads
using UniqueFileHandle = UniqueHandle<HANDLE, &::CloseHandle, &invalid_handle_value>;  // CreateFileW
using UniqueFont = UniqueHandle<HFONT, [](HFONT font) { ::DeleteObject(font); }>;
using UniqueMenu = UniqueHandle<HMENU, &::DestroyMenu>;
using UniqueGlobal = UniqueHandle<HGLOBAL, &::GlobalFree>;
using UniqueBstr = UniqueHandle<BSTR, &::SysFreeString>;
using UniqueCoTaskString = UniqueHandle<PWSTR, [](PWSTR text) { ::CoTaskMemFree(text); }>;  // shell's out strings

// CoInitializeEx / OleInitialize that undoes itself when it succeeded.
class ComApartment {
 public:
  explicit ComApartment(DWORD model) noexcept : hr_(::CoInitializeEx(nullptr, model)) {}
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    // S_FALSE, given when the thread was initialized already, is a success too and needs its own
    // CoUninitialize. After a failure such as RPC_E_CHANGED_MODE there is nothing to undo.
    if (SUCCEEDED(hr_)) ::CoUninitialize();
  }
  [[nodiscard]] HRESULT result() const noexcept { return hr_; }

 private:
  HRESULT hr_;
};

}  // namespace sonarel::platform
