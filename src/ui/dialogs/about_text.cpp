/*
 * Builds the About box's text around the path of the history file and prepares it for a Windows
 * edit control. about_text joins two fixed blocks with the path between them, using bare line
 * feeds throughout. Its result then goes through with_crlf_line_breaks once, before the box
 * converts it to UTF-16.
 */
#include "ui/dialogs/about_text.h"

#include "version.h"

namespace sonarel::ui {

std::string about_text(std::string_view history_file) {
  // Adjacent literals are joined at compile time, so SONAREL_VERSION has to be a string literal
  // itself. The keys named in this text are plain words tied to no key table: a changed shortcut
  // must be changed here by hand, as in the history menu's items.
  std::string text =
         "sonarel " SONAREL_VERSION "\n"
         "sonarel developers, 2026\n"
         "\n"
         "sonarel names the song that is playing near this computer. When you press F5 it records "
         "the default microphone; Shift+F5 records what this computer plays instead. It turns the "
         "newest seconds of sound into an audio signature and "
         "sends that signature, not the recording, over HTTPS to the Shazam recognition "
         "service. The title and artist that come back are shown, spoken and kept in a history "
         "file on this computer. Opening a song's page or a search hands its address to your web "
         "browser.\n"
         "\n"
         "Your song history is kept in this file:\n";
  text += history_file;
  // The first line feed ends the path's line, the second leaves a blank line after it.
  text += "\n"
         "\n"
         "Ctrl+F5 keeps listening to the microphone, and Ctrl+Shift+F5 to what this computer "
         "plays: every song that plays is logged, with about one request to the service per song "
         "and none during silence, until you press either key again, F5, Shift+F5 or Esc.\n"
         "\n"
         "Ctrl+Alt+F5 and Ctrl+Alt+Shift+F5 do the same as F5 and Shift+F5 from any program. "
         "sonarel's icon in the notification area has a menu with the same commands, and when a "
         "run ends while you are in another program its result comes as a notification from "
         "that icon.\n"
         "\n"
         "Keys:\n"
         "F5: start listening to the microphone, or stop while listening\n"
         "Shift+F5: start listening to what this computer plays, or stop while listening\n"
         "Ctrl+F5: keep listening to the microphone, logging every song, or stop\n"
         "Ctrl+Shift+F5: keep listening to what this computer plays, or stop\n"
         "Ctrl+Alt+F5: from any program, the same as F5\n"
         "Ctrl+Alt+Shift+F5: from any program, the same as Shift+F5\n"
         "Ctrl+O: recognise a song in an audio file (or drop the file on this window, or open it "
         "with sonarel)\n"
         "Ctrl+E: export the whole history to a CSV file\n"
         "Ctrl+F: find songs in the history by words from their lines (title, artist, album, "
         "year, date), in any case and with or without accents; the newest song found gets the "
         "focus\n"
         "F3, Shift+F3: the next older, or newer, song holding the same words\n"
         "Ctrl+comma: settings: the microphone, the output heard as this computer's sound, sound "
         "cues and starting with Windows\n"
         "Esc: stop listening or recognising\n"
         "F1: this About box\n"
         "In the history list:\n"
         "Enter: open the song's page on Shazam (a search on YouTube when it has none)\n"
         "Ctrl+Y: search for the song on YouTube\n"
         "Ctrl+C: copy artist and title\n"
         "Ctrl+Shift+C: copy the title\n"
         "Delete: delete the song from the history\n"
         "Context menu key or Shift+F10: the history menu, which also finds songs, exports and "
         "clears the history\n"
         "\n"
         "In this box, Tab moves between the text and the Close button; Esc closes it.";
  return text;
}

// Expects bare line feeds: "a\nb" becomes "a\r\nb", but a break that already has its carriage
// return would get a second one. Going byte by byte is fine for UTF-8, as no byte of a multi-byte
// character equals a line feed.
std::string with_crlf_line_breaks(std::string_view text) {
  std::string converted;
  // Room for one line break in 16 bytes, so 1600 bytes reserve 1700; with more breaks the string
  // simply grows.
  converted.reserve(text.size() + text.size() / 16);
  for (const char ch : text) {
    if (ch == '\n') converted.push_back('\r');
    converted.push_back(ch);
  }
  return converted;
}

}  // namespace sonarel::ui
