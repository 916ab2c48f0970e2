#pragma once

// A damaged history file is never written over or lost: it is kept, with its bytes, under a
// name of its own beside the history, and the user is told where.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace sonarel::history {

class FileStore;

// "<name>.broken-20261214-101530.json" for the local time "2026-12-14T10:15:30"; the n-th
// try (from 2) adds "-n" so that a second damaged file in the same second keeps its own name.
std::filesystem::path damaged_file_name(const std::filesystem::path& path, std::string_view local_time, int attempt = 1);

// Moves the damaged file at `path` to the first free damaged_file_name; returns where it went.
// The caller holds the history's lock, so no other sonarel takes that name meanwhile.
std::expected<std::filesystem::path, std::string> set_aside_damaged(const std::filesystem::path& path,
                                                                    std::string_view local_time,
                                                                    const FileStore& files);

// "The history file was damaged; it was kept as <path>."
std::string set_aside_notice(const std::filesystem::path& kept_as);

// "The history file could not be read: <reason>. New songs are kept and added to it later."
std::string unreadable_notice(std::string_view reason);

}  // namespace sonarel::history
