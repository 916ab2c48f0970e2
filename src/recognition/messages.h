/*
 * Holds the failure sentences worded for the user, three fixed and one built around an HTTP
 * status.
 */
#pragma once

#include <string>
#include <string_view>

namespace sonarel::recognition {

inline constexpr std::string_view kUnreachableMessage = "Could not reach Shazam. Check your internet connection.";
inline constexpr std::string_view kNotUnderstoodMessage = "Shazam sent an answer sonarel does not understand.";
inline constexpr std::string_view kNoThreadMessage = "Could not ask Shazam: Windows could not start a thread.";

// For an answer with status 400 to 599.
inline std::string refused_message(int status) {
  // Status 503 gives "Shazam refused the request (error 503). Try again later."; the range is not
  // checked here.
  return "Shazam refused the request (error " + std::to_string(status) + "). Try again later.";
}

}  // namespace sonarel::recognition
