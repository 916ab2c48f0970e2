// The program's entry: reads the options once and runs the mode they ask for.

#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <expected>
#include <random>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/device_lines.h"
#include "app/export_mode.h"
#include "app/options.h"
#include "app/window_request.h"
#include "audio/wasapi_endpoints.h"
#include "history/file_store.h"
#include "history/history.h"
#include "history/timestamp.h"
#include "console/console_mode.h"
#include "console/console_stop.h"
#include "listening/listening_worker.h"
#include "listening/program_environment.h"
#include "listening/suspend_resume.h"
#include "console/standard_output.h"
#include "platform/windows/detached_thread.h"
#include "platform/windows/utf16.h"
#include "settings/device_list.h"
#include "settings/registry_store.h"
#include "ui/window/app_state.h"
#include "ui/window/listening_controller.h"
#include "ui/window/main_window.h"
#include "ui/window/message_loop.h"
#include "ui/window/single_window.h"
#include "ui/window/state_work.h"

namespace {

using namespace sonarel;

std::vector<std::string> command_line_arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(platform::to_utf8(argv[i]));
  LocalFree(argv);
  return arguments;
}

// The devices of a console run: those chosen in the settings, and "--device NAME" over
// the one of the run's source. The error is the line to print.
std::expected<settings::Settings, std::string> console_devices(const app::Options& options) {
  settings::Settings chosen = settings::read_stored_settings();
  if (!options.device) return chosen;
  const bool output = options.source == audio::SoundSource::system_audio;
  auto devices = audio::connected_devices(output ? audio::EndpointKind::output : audio::EndpointKind::input);
  if (!devices) return std::unexpected("Could not list the sound devices: " + devices.error() + ".");
  const auto found = settings::find_device_by_name(*devices, *options.device, output ? "output" : "input");
  if (!found) return std::unexpected(found.error());
  (output ? chosen.output : chosen.microphone) = (*devices)[*found].device;
  return chosen;
}

// One listening run without a window, its lines on standard output.
int run_console_mode(const app::Options& options) {
  console::StandardOutput output;
  const auto write = [&output](std::string_view line) { output.write(line); };
  if (options.device_invalid) {
    write("Usage: sonarel --listen-once [--system-audio] [--device NAME]\n");
    return 2;
  }
  const auto devices = console_devices(options);
  if (!devices) {
    write(devices.error() + "\n");
    return 2;
  }
  return console::run_console_once(options.source, listening::program_environment(*devices),
                                     [] { return std::chrono::steady_clock::now(); }, write);
}

// "--list-devices": the connected inputs and outputs on standard output.
int run_list_devices() {
  console::StandardOutput output;
  const auto inputs = audio::connected_devices(audio::EndpointKind::input);
  const auto outputs = audio::connected_devices(audio::EndpointKind::output);
  if (!inputs || !outputs) {
    output.write("Could not list the sound devices: " + (inputs ? outputs.error() : inputs.error()) + ".\n");
    return 1;
  }
  output.write(app::device_lines(*inputs, *outputs));
  return 0;
}

// "--help" and "/?": the usage, exit 0. Any other "--" word that is no option: a line that
// names it, the usage, exit 2.
int run_usage(const app::Options& options) {
  console::StandardOutput output;
  if (options.mode == app::Mode::help) {
    output.write(app::usage_text());
    return 0;
  }
  output.write("Unknown option \"" + options.unknown_option + "\".\n" + app::usage_text());
  return 2;
}

// Each file in turn without a window, the lines on standard output.
int run_console_files(const app::Options& options) {
  console::StandardOutput output;
  const auto write = [&output](std::string_view line) { output.write(line); };
  if (options.files.empty()) {
    write("Usage: sonarel --recognise-file PATH [PATH\u2026]\n");
    return 2;
  }
  return console::run_console_files(options.files, listening::program_file_environment(),
                                      [] { return std::chrono::steady_clock::now(); }, write);
}

// Keeping listening without a window: a line per song on standard output, each song
// saved to the history as it comes, until Ctrl+C, Ctrl+Break, the console closing or
// the given minutes.
int run_console_keep_listening(const app::Options& options) {
  console::StandardOutput output;
  const auto write = [&output](std::string_view line) { output.write(line); };
  if (options.minutes_invalid || options.device_invalid) {
    write("Usage: sonarel --keep-listening [--system-audio] [--device NAME] [--minutes N]\n");
    return 2;
  }
  const auto devices = console_devices(options);
  if (!devices) {
    write(devices.error() + "\n");
    return 2;
  }
  console::ConsoleStop stop;
  // The window hears the system's sleep; here it is asked for, so that a run that slept
  // opens its capture again and does not take the sleep for a stuck device.
  const listening::SuspendResumeNotification sleep_heard(listening::program_system_sleep());
  const auto clock_text = [] { return history::local_timestamp().substr(11, 8); };
  history::History history = history::History::open();
  // A damaged file set aside, a file that could not be read: said once, as they happen.
  const auto write_notices = [&] {
    for (const std::string& notice : history.take_notices()) write(clock_text() + "\t" + notice + "\n");
  };
  write_notices();
  bool unsaved = false;  // songs held that the last save could not write
  std::mt19937_64 random(std::random_device{}());
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const console::ConsoleKeepListening run{
      .source = options.source,
      .minutes = options.minutes,
      .clock_text = clock_text,
      .log_song =
          [&](const history::Track& track) {
            history.entries.insert(history.entries.begin(), track);
            // A song not saved stays held and goes with the next save.
            unsaved = !history.save().has_value();
            write_notices();
            if (unsaved) write(clock_text() + "\tHistory could not be saved.\n");
          },
      .jitter = [&] { return unit(random); },
  };
  const int status = console::run_console_keep_listening(
      run, stop.flag(), listening::program_environment(*devices), [] { return std::chrono::steady_clock::now(); }, write);
  // One more try before the songs held go with the process.
  if (unsaved) {
    unsaved = !history.save().has_value();
    write_notices();
    if (unsaved) write(clock_text() + "\tHistory could not be saved.\n");
  }
  stop.run_ended();
  return status;
}

// The history written to a CSV file without a window, the outcome on standard output.
int run_console_export(const app::Options& options) {
  console::StandardOutput output;
  return app::run_export_history(
      options.export_file, [] { return history::History::read_only(); }, history::system_file_store(),
      [&output](std::string_view line) { output.write(line); });
}

int run_window_mode(const app::Options& options) {
  // One window per session: a second start hands its request to the first and ends. At
  // sign-in ("--tray") there is nothing to hand over.
  const ui::WindowClaim claim = ui::WindowClaim::claim();
  if (!claim.first()) {
    if (!options.tray) (void)ui::hand_to_first_window(ui::second_start_request(options.files));
    return 0;
  }
  ui::start_main_window({
      .open_history = [] { return history::History::open(); },
      .start_worker = std::bind_front(listening::start_listening_worker, platform::start_detached_thread),
      .start_file_worker = std::bind_front(listening::start_file_worker, platform::start_detached_thread),
      .start_keep_worker = std::bind_front(listening::start_keep_listening_worker, platform::start_detached_thread),
      .start_in_tray = options.tray,
  });
  // A file given on the command line (Explorer's "Open with") is recognised at once.
  if (!options.files.empty()) {
    ui::with_app_state([file = options.files.front()](ui::AppState& state) { ui::start_file_recognition(state, file); });
  }
  return ui::run_message_loop();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const app::Options options = app::parse_options(command_line_arguments());
  switch (options.mode) {
    case app::Mode::listen_once:
      return run_console_mode(options);
    case app::Mode::recognise_files:
      return run_console_files(options);
    case app::Mode::keep_listening:
      return run_console_keep_listening(options);
    case app::Mode::export_history:
      return run_console_export(options);
    case app::Mode::list_devices:
      return run_list_devices();
    case app::Mode::help:
    case app::Mode::unknown_option:
      return run_usage(options);
    case app::Mode::window:
      break;
  }
  return run_window_mode(options);
}
