/*
 * Checks parse_options table by table: each row is a whole argument list with the Options fields
 * expected from it. Across the tables the first option that sets a mode keeps it, except that help
 * and an unknown option override it, while --system-audio, --minutes, --device and --tray are read
 * alongside the mode. The files are filled in for the window and for --recognise-file and stay
 * empty in the other modes wherever a row compares them. The last test checks the usage text
 * instead.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sonarel::app {
namespace {

// The row of the first test only; two later tests declare a local Case that hides this one.
struct Case {
  std::vector<std::string> arguments;
  bool listen_once;
};

// The whole argument must match, case included: a trailing space, "=1" or a single hyphen is
// enough to miss. These rows say only whether the mode is listen_once; which mode a misspelt
// option gives instead is left to the other tests.
TEST(Options, ListenOnceIsAnExactArgumentAnywhere) {
  const Case cases[] = {
      {{"sonarel.exe"}, false},
      {{"sonarel.exe", "--listen-once"}, true},
      {{"sonarel.exe", "x", "--listen-once", "y"}, true},
      {{"--listen-once"}, true},  // the program path counts too
      {{"sonarel.exe", "--listen-once", "--listen-once"}, true},
      {{"sonarel.exe", "--LISTEN-ONCE"}, false},
      {{"sonarel.exe", "--listen-once "}, false},
      {{"sonarel.exe", "--listen-once=1"}, false},
      {{"sonarel.exe", "-listen-once"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    const Options options = parse_options(c.arguments);
    EXPECT_EQ(options.mode == Mode::listen_once, c.listen_once)
        << (c.arguments.empty() ? std::string("<none>") : c.arguments.back());
    // No row names a source, so the microphone must remain the default, also for an empty argument
    // list.
    EXPECT_EQ(options.source, audio::SoundSource::microphone);
  }
}

// Once --recognise-file has set the mode, the rest of the list is no longer read as options: in "x
// --recognise-file a.mp3 --listen-once" the files are "a.mp3" and "--listen-once". Without a path
// the mode is still set and the list is empty, so the caller has to handle that. When
// --listen-once comes first, the later --recognise-file changes nothing and a.mp3 is not kept.
TEST(Options, RecogniseFileTakesEveryArgumentAfterItAsAPath) {
  struct FileCase {
    std::vector<std::string> arguments;
    Mode mode;
    std::vector<std::string> files;
  };
  const FileCase cases[] = {
      {{"sonarel.exe", "--recognise-file", "a.mp3"}, Mode::recognise_files, {"a.mp3"}},
      {{"sonarel.exe", "--recognise-file", "a.mp3", "C:\\M\\b c.flac"}, Mode::recognise_files, {"a.mp3", "C:\\M\\b c.flac"}},
      {{"sonarel.exe", "x", "--recognise-file", "a.mp3", "--listen-once"}, Mode::recognise_files, {"a.mp3", "--listen-once"}},
      {{"sonarel.exe", "--recognise-file"}, Mode::recognise_files, {}},
      {{"sonarel.exe", "--listen-once", "--recognise-file", "a.mp3"}, Mode::listen_once, {}},
      {{"sonarel.exe", "--Recognise-File", "a.mp3"}, Mode::unknown_option, {}},
      // The window takes the first argument that is no option: Explorer's "Open with".
      {{"sonarel.exe", "song.mp3"}, Mode::window, {"song.mp3"}},
      {{"sonarel.exe", "first.mp3", "second.mp3"}, Mode::window, {"first.mp3"}},
      {{"sonarel.exe"}, Mode::window, {}},
      {{"C:\\Program Files\\sonarel.exe"}, Mode::window, {}},
      {{"sonarel.exe", "song.mp3", "--listen-once"}, Mode::listen_once, {}},
  };
  for (const auto& c : cases) {
    const Options options = parse_options(c.arguments);
    SCOPED_TRACE(c.arguments.back());
    EXPECT_EQ(options.mode, c.mode);
    EXPECT_EQ(options.files, c.files);
  }
}

// The source is read before or after the mode option with the same result. Two options inside one
// argument, "--listen-once --system-audio", match neither and count as one unknown option.
// "-system-audio" has a single hyphen, so it is an ordinary word, which listen_once ignores, and
// the source stays the microphone.
TEST(Options, SystemAudioIsAnExactArgumentAnywhereAndLeavesTheModeAlone) {
  struct SourceCase {
    std::vector<std::string> arguments;
    Mode mode;
    audio::SoundSource source;
    std::vector<std::string> files;
  };
  using enum audio::SoundSource;
  const SourceCase cases[] = {
      {{"sonarel.exe", "--listen-once", "--system-audio"}, Mode::listen_once, system_audio, {}},
      {{"sonarel.exe", "--system-audio", "--listen-once"}, Mode::listen_once, system_audio, {}},
      // Not a file for the window to open.
      {{"sonarel.exe", "--system-audio"}, Mode::window, system_audio, {}},
      {{"--system-audio", "--system-audio"}, Mode::window, system_audio, {}},
      {{"sonarel.exe", "--system-audio", "song.mp3"}, Mode::window, system_audio, {"song.mp3"}},
      {{"sonarel.exe", "--listen-once", "--System-Audio"}, Mode::unknown_option, microphone, {}},
      {{"sonarel.exe", "--listen-once", "--system-audio="}, Mode::unknown_option, microphone, {}},
      {{"sonarel.exe", "--listen-once", "-system-audio"}, Mode::listen_once, microphone, {}},
      {{"sonarel.exe", "--listen-once --system-audio"}, Mode::unknown_option, microphone, {}},
      // After "--recognise-file" every argument is a path.
      {{"sonarel.exe", "--recognise-file", "a.mp3", "--system-audio"}, Mode::recognise_files, microphone,
       {"a.mp3", "--system-audio"}},
  };
  for (const auto& c : cases) {
    const Options options = parse_options(c.arguments);
    EXPECT_EQ(options.mode, c.mode) << c.arguments.back();
    EXPECT_EQ(options.source, c.source) << c.arguments.back();
    EXPECT_EQ(options.files, c.files) << c.arguments.back();
  }
}

// Accepted minutes are plain positive decimals such as 90 or 0.5; zero, a sign, an exponent
// ("1e3") and a bare trailing point ("5.") are refused. A refused or missing value does not change
// the mode: it stays keep_listening and the fault is reported through minutes_invalid.
TEST(Options, KeepListeningWithItsSourceAndMinutes) {
  struct KeepCase {
    std::vector<std::string> arguments;
    Mode mode;
    audio::SoundSource source;
    // Empty both when --minutes was not given and when its value was refused; minutes_invalid
    // tells the two apart.
    std::optional<double> minutes;
    bool minutes_invalid;
    std::vector<std::string> files;
  };
  const auto mic = audio::SoundSource::microphone;
  const auto system = audio::SoundSource::system_audio;
  const KeepCase cases[] = {
      {{"sonarel.exe", "--keep-listening"}, Mode::keep_listening, mic, std::nullopt, false, {}},
      {{"sonarel.exe", "--keep-listening", "--system-audio"}, Mode::keep_listening, system, std::nullopt, false, {}},
      {{"sonarel.exe", "--minutes", "90", "--keep-listening"}, Mode::keep_listening, mic, 90.0, false, {}},
      {{"sonarel.exe", "--keep-listening", "--minutes", "0.5"}, Mode::keep_listening, mic, 0.5, false, {}},
      {{"sonarel.exe", "--keep-listening", "--minutes"}, Mode::keep_listening, mic, std::nullopt, true, {}},
      {{"sonarel.exe", "--keep-listening", "--minutes", "0"}, Mode::keep_listening, mic, std::nullopt, true, {}},
      {{"sonarel.exe", "--keep-listening", "--minutes", "-5"}, Mode::keep_listening, mic, std::nullopt, true, {}},
      {{"sonarel.exe", "--keep-listening", "--minutes", "ten"}, Mode::keep_listening, mic, std::nullopt, true, {}},
      {{"sonarel.exe", "--keep-listening", "--minutes", "1e3"}, Mode::keep_listening, mic, std::nullopt, true, {}},
      {{"sonarel.exe", "--keep-listening", "--minutes", "5."}, Mode::keep_listening, mic, std::nullopt, true, {}},
      {{"sonarel.exe", "--listen-once", "--keep-listening"}, Mode::listen_once, mic, std::nullopt, false, {}},
      // The value of "--minutes" is never the window's file.
      {{"sonarel.exe", "--minutes", "3", "song.mp3"}, Mode::window, mic, 3.0, false, {"song.mp3"}},
  };
  for (const auto& c : cases) {
    const Options options = parse_options(c.arguments);
    // The whole list is printed because the last argument alone does not identify a row: several
    // end in "--keep-listening".
    const std::string shown = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(options.mode, c.mode) << shown;
    EXPECT_EQ(options.source, c.source) << shown;
    EXPECT_EQ(options.minutes, c.minutes) << shown;
    EXPECT_EQ(options.minutes_invalid, c.minutes_invalid) << shown;
    EXPECT_EQ(options.files, c.files) << shown;
  }
}

// The file is taken as one argument and kept byte for byte, so spaces and UTF-8 such as
// "S\xC3\xA4nge" survive. No argument after the option and an empty one both give export_history
// with an empty export_file. A second name is dropped: "a.csv b.csv" exports to a.csv.
TEST(Options, ExportHistoryTakesTheArgumentAfterItAsItsFile) {
  struct ExportCase {
    std::vector<std::string> arguments;
    Mode mode;
    std::string export_file;
  };
  const ExportCase cases[] = {
      {{"sonarel.exe", "--export-history", "songs.csv"}, Mode::export_history, "songs.csv"},
      {{"sonarel.exe", "--export-history", "C:\\My Files\\S\xC3\xA4nge.csv"}, Mode::export_history,
       "C:\\My Files\\S\xC3\xA4nge.csv"},
      {{"sonarel.exe", "--export-history"}, Mode::export_history, ""},
      {{"sonarel.exe", "--export-history", ""}, Mode::export_history, ""},
      {{"sonarel.exe", "--export-history", "a.csv", "b.csv"}, Mode::export_history, "a.csv"},
      // Like the paths after "--recognise-file", the file may look like an option.
      {{"sonarel.exe", "--export-history", "--listen-once"}, Mode::export_history, "--listen-once"},
      {{"sonarel.exe", "song.mp3", "--export-history", "out.csv"}, Mode::export_history, "out.csv"},
      // The first option that sets the mode wins.
      {{"sonarel.exe", "--listen-once", "--export-history", "out.csv"}, Mode::listen_once, ""},
      {{"sonarel.exe", "--recognise-file", "--export-history", "out.csv"}, Mode::recognise_files, ""},
      {{"sonarel.exe", "--Export-History", "out.csv"}, Mode::unknown_option, ""},
  };
  for (const auto& c : cases) {
    const Options options = parse_options(c.arguments);
    SCOPED_TRACE(c.arguments.back());
    EXPECT_EQ(options.mode, c.mode);
    EXPECT_EQ(options.export_file, c.export_file);
    // Neither song.mp3 before the option nor b.csv after the file may end up in files. The check
    // is limited to this mode because the --recognise-file row does collect files: there
    // "--export-history" and "out.csv" are paths.
    if (c.mode == Mode::export_history) {
      EXPECT_TRUE(options.files.empty());
    }
  }
}

// --tray sets a flag and leaves the mode at window, so a song on either side of it is still the
// window's file. A misspelt form must leave the flag false as well as being reported as unknown.
TEST(Options, TrayIsAnExactArgumentAnywhereAndIsNoFile) {
  struct TrayCase {
    std::vector<std::string> arguments;
    Mode mode;
    bool tray;
    std::vector<std::string> files;
  };
  const TrayCase cases[] = {
      {{"sonarel.exe"}, Mode::window, false, {}},
      {{"sonarel.exe", "--tray"}, Mode::window, true, {}},
      {{"sonarel.exe", "--tray", "song.mp3"}, Mode::window, true, {"song.mp3"}},
      {{"sonarel.exe", "song.mp3", "--tray"}, Mode::window, true, {"song.mp3"}},
      {{"sonarel.exe", "--Tray"}, Mode::unknown_option, false, {}},
      {{"sonarel.exe", "--tray="}, Mode::unknown_option, false, {}},
  };
  for (const auto& c : cases) {
    const Options options = parse_options(c.arguments);
    SCOPED_TRACE(c.arguments.back());
    EXPECT_EQ(options.mode, c.mode);
    EXPECT_EQ(options.tray, c.tray);
    EXPECT_EQ(options.files, c.files);
  }
}

// Between help and an unknown option, the one that comes first decides: "--help --bogus" is help,
// "--bogus --help" is unknown. Either replaces a mode set earlier, as "--listen-once --help"
// shows. Only the first lone "--" ends the options; in "-- -- a.mp3" the second is itself the
// window's file. After --recognise-file a leading "--" is likewise taken out, so just "--x.mp3" is
// left.
TEST(Options, HelpUnknownOptionsAndTheEndOfOptions) {
  struct Case {
    std::vector<std::string> arguments;
    Mode mode;
    // The offending argument exactly as typed, "--HELP" included; empty in every row with another
    // mode.
    std::string unknown;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {{"sonarel.exe", "--help"}, Mode::help, "", {}},
      {{"sonarel.exe", "/?"}, Mode::help, "", {}},
      {{"sonarel.exe", "--listen-once", "--help"}, Mode::help, "", {}},
      {{"sonarel.exe", "--help", "--bogus"}, Mode::help, "", {}},
      {{"sonarel.exe", "--bogus", "--help"}, Mode::unknown_option, "--bogus", {}},
      {{"sonarel.exe", "--HELP"}, Mode::unknown_option, "--HELP", {}},
      {{"sonarel.exe", "--listen-once", "--sytem-audio"}, Mode::unknown_option, "--sytem-audio", {}},
      {{"sonarel.exe", "--x"}, Mode::unknown_option, "--x", {}},
      // A single hyphen is no option: a file for the window.
      {{"sonarel.exe", "-x"}, Mode::window, "", {"-x"}},
      {{"sonarel.exe", "/x"}, Mode::window, "", {"/x"}},
      // After a lone "--", every argument is a file, whatever it looks like.
      {{"sonarel.exe", "--", "--x"}, Mode::window, "", {"--x"}},
      {{"sonarel.exe", "--", "--help"}, Mode::window, "", {"--help"}},
      {{"sonarel.exe", "--tray", "--", "--listen-once", "b.mp3"}, Mode::window, "", {"--listen-once"}},
      {{"sonarel.exe", "--", "--", "a.mp3"}, Mode::window, "", {"--"}},
      {{"sonarel.exe", "--recognise-file", "--", "--x.mp3"}, Mode::recognise_files, "", {"--x.mp3"}},
      // The paths after "--recognise-file", the file of "--export-history" and the values of
      // "--minutes" and "--device" are never options.
      {{"sonarel.exe", "--recognise-file", "--help", "--x"}, Mode::recognise_files, "", {"--help", "--x"}},
      {{"sonarel.exe", "--export-history", "--x"}, Mode::export_history, "", {}},
      {{"sonarel.exe", "--keep-listening", "--minutes", "--x"}, Mode::keep_listening, "", {}},
      {{"sonarel.exe", "--listen-once", "--device", "--help"}, Mode::listen_once, "", {}},
      // The program path is never an unknown option.
      {{"--odd-path\\sonarel.exe"}, Mode::window, "", {}},
  };
  for (const auto& c : cases) {
    const Options options = parse_options(c.arguments);
    const std::string shown = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(options.mode, c.mode) << shown;
    EXPECT_EQ(options.unknown_option, c.unknown) << shown;
    EXPECT_EQ(options.files, c.files) << shown;
  }
}

// A missing value and an empty one differ here: "--device" at the end sets device_invalid and
// leaves device unset, while "--device" followed by "" gives an empty name that is not marked
// invalid. A repeated --device replaces the earlier name, in contrast to the modes, where
// --list-devices and --listen-once each win when they come first.
TEST(Options, DeviceTakesTheArgumentAfterItAndListDevicesIsAMode) {
  struct Case {
    std::vector<std::string> arguments;
    Mode mode;
    std::optional<std::string> device;
    bool device_invalid;
    audio::SoundSource source;
  };
  using enum audio::SoundSource;
  const Case cases[] = {
      {{"sonarel.exe", "--listen-once", "--device", "Monitor of Studio"}, Mode::listen_once, "Monitor of Studio", false,
       microphone},
      {{"sonarel.exe", "--device", "Studio", "--system-audio", "--keep-listening"}, Mode::keep_listening, "Studio", false,
       system_audio},
      {{"sonarel.exe", "--listen-once", "--device"}, Mode::listen_once, std::nullopt, true, microphone},
      {{"sonarel.exe", "--listen-once", "--device", ""}, Mode::listen_once, "", false, microphone},
      // The last one wins.
      {{"sonarel.exe", "--listen-once", "--device", "a", "--device", "b"}, Mode::listen_once, "b", false, microphone},
      {{"sonarel.exe", "--list-devices"}, Mode::list_devices, std::nullopt, false, microphone},
      {{"sonarel.exe", "--list-devices", "--listen-once"}, Mode::list_devices, std::nullopt, false, microphone},
      {{"sonarel.exe", "--listen-once", "--list-devices"}, Mode::listen_once, std::nullopt, false, microphone},
  };
  for (const auto& c : cases) {
    const Options options = parse_options(c.arguments);
    const std::string shown = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(options.mode, c.mode) << shown;
    EXPECT_EQ(options.device, c.device) << shown;
    EXPECT_EQ(options.device_invalid, c.device_invalid) << shown;
    EXPECT_EQ(options.source, c.source) << shown;
    // The device's name is used up as the option's value and must not turn up among the files.
    EXPECT_TRUE(options.files.empty()) << shown;
  }
}

TEST(Options, TheUsageNamesEveryOption) {
  const std::string usage = usage_text();
  // The last entry carries two spaces after the hyphens so that it finds the entry for the lone
  // "--"; without them it would match the start of any long option and prove nothing.
  for (const char* option : {"--listen-once", "--keep-listening", "--recognise-file", "--export-history", "--system-audio",
                             "--minutes", "--device", "--list-devices", "--tray", "--help", "/?", "--  "}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  // The text must bring its own final line break.
  EXPECT_TRUE(usage.ends_with("\n"));
}

}  // namespace
}  // namespace sonarel::app
