#pragma once

#include "listening/file_recognition.h"
#include "listening/recognition_loop.h"
#include "listening/system_sleep.h"
#include "settings/settings.h"

#include <memory>

namespace sonarel::listening {

// The program's record of the system's sleep, written by the main window as Windows
// reports it and read by every run: the broadcast is the whole process's, not a run's.
const std::shared_ptr<SystemSleep>& program_system_sleep();

// The program's own run: each source through WASAPI from the device chosen for it in
// `chosen` (a device that does not open within the stuck limit fails), the recognition
// service, real sleeps, the steady clock and the program's record of the system's sleep.
LoopEnvironment program_environment(const settings::Settings& chosen);

// The window's runs: program_environment over the devices the user has chosen, as kept
// when the run starts and as the Settings dialog changes them while it goes on: a capture
// in progress opens the newly chosen device (choose_program_devices).
LoopEnvironment window_environment();
// The devices chosen in the Settings dialog, for the window's runs in progress and to come.
void choose_program_devices(const settings::Settings& chosen);

// The program's own file runs: files decoded through Media Foundation on the calling
// thread (which it joins to COM's multithreaded apartment while a file is open), and
// the recognition service.
FileEnvironment program_file_environment();

}  // namespace sonarel::listening
