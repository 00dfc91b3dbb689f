/*
 * Builds and adjusts path strings around the "/" separator with plain byte work.
 * ForceUniqueFilename is the one routine that consults the file system, through the platform's
 * existence checks, and InTemp reads the environment. FileNameStart and ExtensionStart split a
 * path into stem and extension for the time-stamp and uniqueness routines. ForceValidFilename
 * replaces characters first, then HalveUnderscoreRuns shortens the runs of "_" that this leaves.
 */
#include "core/support/FileNames.h"

#include <string>

namespace tarnfox {

namespace {

size_t FileNameStart(std::string_view path) {
  const size_t slash = path.rfind(kPathSeparator);
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// Position of the extension's dot, or the length when the file-name part has none.
size_t ExtensionStart(std::string_view path) {
  const size_t dot = path.rfind('.');
  // A dot inside a folder part is no extension: for "/a.b/c" the dot at 2 comes before the name
  // start 5, so the full length 6 is returned.
  return dot == std::string_view::npos || dot < FileNameStart(path) ? path.size() : dot;
}

bool IsAllowedInFileName(unsigned char c) {
  // Every byte of a UTF-8 multibyte sequence is 128 or more, so non-ASCII characters pass through
  // whole.
  if (c >= 128) return true;
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return std::string_view(" '+,-.[]^_~").find(static_cast<char>(c)) != std::string_view::npos;
}

// One left-to-right pass of replacing every "__" by "_"; a match is not looked at again.
std::string HalveUnderscoreRuns(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    out.push_back(s[i]);
    if (s[i] == '_' && i + 1 < s.size() && s[i + 1] == '_') ++i;
  }
  return out;
}

bool IsTaken(TPlatform& platform, const std::string& path) {
  return platform.FileExists(path) || platform.DirectoryExists(path);
}

}  // namespace

std::string MakeFn(std::string_view folder, std::string_view name) {
  std::string path = ForceTrailingBackslash(folder);
  // Only one leading separator of the name is dropped, since the folder part now ends with one;
  // with an empty folder the name keeps it.
  if (!path.empty() && !name.empty() && name.front() == kPathSeparator) name.remove_prefix(1);
  path.append(name);
  return path;
}

std::string ForceTrailingBackslash(std::string_view path) {
  std::string out(path);
  if (!out.empty() && out.back() != kPathSeparator) out.push_back(kPathSeparator);
  return out;
}

std::string RemoveTrailingBackslash(std::string_view path) {
  // The size test leaves the root "/" intact, and only one separator goes: "/a//" gives "/a/".
  if (path.size() > 1 && path.back() == kPathSeparator) path.remove_suffix(1);
  return std::string(path);
}

std::string ExtractFileDir(std::string_view path) {
  const size_t slash = path.find_last_of(kPathSeparator);
  if (slash == std::string_view::npos) return {};
  return std::string(slash == 0 ? path.substr(0, 1) : path.substr(0, slash));
}

std::string ExtractFileName(std::string_view path) {
  const size_t slash = path.find_last_of(kPathSeparator);
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string DTFilename(std::string_view name, TDateTime now) {
  const size_t dot = ExtensionStart(name);
  std::string out(name.substr(0, dot));
  // "report.txt" gives the stem "report", so a "_" separates it from the stamp; a stem "run_" or
  // "/tmp/" takes the stamp directly.
  if (!out.empty() && out.back() != '_' && out.back() != kPathSeparator) out.push_back('_');
  out += DateTimeToFileStamp(now);
  out.append(name.substr(dot));
  return out;
}

std::string DTFilename(std::string_view name, TPlatform& platform) {
  return DTFilename(name, NowDateTime(platform));
}

std::string ForceValidFilename(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (!IsAllowedInFileName(static_cast<unsigned char>(c))) c = '_';
  return HalveUnderscoreRuns(HalveUnderscoreRuns(out));
}

std::string ForceValidFullFilename(std::string_view path) {
  const size_t start = FileNameStart(path);
  return std::string(path.substr(0, start)) + ForceValidFilename(path.substr(start));
}

std::string ForceUniqueFilename(std::string_view path, TPlatform& platform) {
  std::string candidate(path);
  if (!IsTaken(platform, candidate)) return candidate;
  const size_t dot = ExtensionStart(path);
  const std::string_view stem = path.substr(0, dot), extension = path.substr(dot);
  for (unsigned counter = 1;; ++counter) {
    std::string number = std::to_string(counter);
    // Pads to five digits: 7 becomes "00007", while 100000 and beyond keep all their digits
    // unpadded.
    if (number.size() < 5) number.insert(0, 5 - number.size(), '0');
    candidate.assign(stem).append("_").append(number).append(extension);
    if (!IsTaken(platform, candidate)) return candidate;
  }
}

std::string InSettings(std::string_view name, std::string_view settingsFolder) {
  if (!name.empty() && name.front() == kPathSeparator) return std::string(name);
  return MakeFn(settingsFolder, name);
}

std::string InTemp(std::string_view name, TPlatform& platform) {
  // Any separator counts as a folder part, so a relative "a/b" is returned unchanged too.
  if (name.find(kPathSeparator) != std::string_view::npos) return std::string(name);
  std::string folder = platform.GetEnv("TMPDIR");
  if (folder.empty()) folder = "/tmp";
  return MakeFn(folder, name);
}

}  // namespace tarnfox
