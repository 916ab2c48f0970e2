#pragma once

#include <windows.h>

#include <string>

namespace sonarel::platform {

// "Windows returned an error: <description> (0xXXXXXXXX)". The description is the
// calling thread's COM error information when the failing call left some, otherwise the
// system's message for the code. Call it right after the failing call, on its thread.
std::string windows_error_text(HRESULT error);

// The system's message for `error` (ntdll's table for codes with the 0x10000000 bit),
// without trailing white space; empty when there is none.
std::string system_error_description(HRESULT error);

// "<context>: Windows returned an error: ..."
std::string windows_error_text(const char* context, HRESULT error);

}  // namespace sonarel::platform
