/*
 * Implements the text format, value forms and retrying file access declared in SettingsFile.h.
 * Writing goes item by item through BuildSettingsText, which escapes free text. Reading splits the
 * text once in TSettingsSections and looks sections up by their header line, leaving unescaping to
 * the caller. Every file access goes through WriteSettingsFile or ReadSettingsFile, which retry
 * with Pause. SaveSettingsFile adds a size check and the failure message, and
 * MergeLegacyPositionsFile uses both to fold the old positions file into the geometry file.
 */
#include "app/SettingsFile.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <thread>

#include "core/support/FileNames.h"
#include "core/support/Text.h"

namespace tarnfox {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// Only one mark is removed. The text that ReadSettingsFile returns keeps it, so each reader strips
// it here before splitting or merging.
std::string_view WithoutBom(std::string_view text) {
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  return text;
}

// There is no break after the last line: {"a","b"} gives "a\r\nb", and an empty vector gives "".
std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += kCrLf;
    out += lines[i];
  }
  return out;
}

// This is called only between tries, never after the last one, so a write that fails all 11 tries
// waits 10 × 200 ms = 2 s in all.
void Pause(const TRetrySleep& sleep) {
  if (sleep) {
    sleep(kSettingsRetryPauseMs);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettingsRetryPauseMs));
  }
}

// Only A to Z change, byte by byte, so the bytes of multi-byte UTF-8 characters pass unchanged;
// "Tarnfox" gives "tarnfox".
std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::string TrimSettingsText(std::string_view text) { return std::string(TrimBlanks(text)); }

std::vector<std::string> SplitSettingsLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
    // A CR followed directly by LF counts as one break, so "a\r\nb" gives two lines while "a\n\nb"
    // gives three, the middle one empty.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

bool SplitSettingsEntry(std::string_view entry, std::string* control, std::string* property) {
  if (TrimBlanks(entry).empty()) return false;
  const size_t dot = entry.find('.');
  // A second dot also rejects the entry: "Form.Edit.Text" is refused rather than split at its
  // first dot.
  if (dot == std::string_view::npos || entry.find('.', dot + 1) != std::string_view::npos) {
    return false;
  }
  *control = std::string(entry.substr(0, dot));
  *property = std::string(entry.substr(dot + 1));
  return true;
}

bool IsFreeTextProperty(std::string_view property) {
  return property == "Text" || property == "Items" || property == "Lines";
}

std::string EscapeSettingsText(std::string_view text) {
  // Trimming before splitting drops leading and trailing blank lines, while an empty inner line
  // becomes a lone ">": "x\n\ny" gives ">x\r\n>\r\n>y".
  std::vector<std::string> lines = SplitSettingsLines(TrimBlanks(text));
  for (std::string& line : lines) line.insert(0, 1, '>');
  // Since every line now begins with ">", this last trim only reaches the trailing blanks of the
  // last line.
  return TrimSettingsText(Join(lines));
}

std::string UnescapeSettingsText(std::string_view value) {
  std::vector<std::string> lines = SplitSettingsLines(value);
  for (std::string& line : lines) {
    // Lines without the mark are kept as they are, so text that was never escaped comes back
    // unchanged apart from its line breaks becoming CR LF.
    if (line.starts_with('>')) line.erase(0, 1);
  }
  return Join(lines);
}

std::string BuildSettingsText(const std::vector<TSettingsItem>& items) {
  std::string out(kUtf8Bom);
  for (const TSettingsItem& item : items) {
    out += '[';
    out += item.Entry;
    out += ']';
    out += kCrLf;
    // Only free text is escaped; every other value goes in exactly as the control gave it.
    out += item.IsFreeText ? EscapeSettingsText(item.Value) : item.Value;
    out += kCrLf;
  }
  return out;
}

// Lines is built from Text after Text has taken the file text, which relies on Text being declared
// before Lines. The mark is stripped only for Lines; Text keeps it for Mentions.
TSettingsSections::TSettingsSections(std::string fileText)
    : Text(std::move(fileText)), Lines(SplitSettingsLines(WithoutBom(Text))) {}

bool TSettingsSections::Mentions(std::string_view entry) const {
  // This is a plain substring search, so the entry "B.Text" is also found in a file that only
  // holds "[AB.Text]".
  return !entry.empty() && Text.find(entry) != std::string::npos;
}

std::string TSettingsSections::Value(std::string_view entry) const {
  const std::string header = "[" + std::string(entry) + "]";
  auto line = std::find_if(Lines.begin(), Lines.end(),
                           [&](const std::string& l) { return TrimBlanks(l) == header; });
  if (line == Lines.end()) return {};
  std::vector<std::string> value;
  // The value ends at the next line that begins with "[", or at the end of the file. A "[" after
  // leading blanks does not end it.
  for (++line; line != Lines.end() && !line->starts_with('['); ++line) {
    // An empty line of a free text is stored as a lone ">"; it is as empty as a blank line.
    std::string_view body = *line;
    if (body.starts_with('>')) body.remove_prefix(1);
    // The line is kept with its mark, so the value stays escaped; only the emptiness test looks
    // past the mark.
    if (!TrimBlanks(body).empty()) value.push_back(*line);
  }
  return TrimSettingsText(Join(value));
}

std::string FormatSettingsNumber(double value) { return FormatF(5, value); }

double ParseSettingsNumber(std::string_view text, double fallback) {
  text = TrimBlanks(text);
  // from_chars reads no leading "+", so it is dropped first. " +12 " reads 12, while "12px" or ""
  // gives the fallback, because the whole text must be consumed.
  if (text.starts_with('+')) text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return fallback;
  return value;
}

int ParseSettingsInteger(std::string_view text, int fallback) {
  text = TrimBlanks(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  int value = 0;
  // A number out of the int range makes from_chars report an error, which also gives the fallback.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return fallback;
  return value;
}

std::string FormatSettingsDate(TDateTime value) { return DateTimeToStrX(value); }

TDateTime ParseSettingsDate(std::string_view text, TDateTime today) {
  TDateTime value = 0;
  if (!StrToDateTimeX(TrimBlanks(text), &value)) return today;
  return value;
}

TStatus WriteSettingsFile(TPlatform& platform, const std::string& path, std::string_view text,
                          const TRetrySleep& sleep) {
  TStatus status;
  for (int attempt = 1; attempt <= kSettingsFileTries; ++attempt) {
    status = ReplaceWholeFile(platform, path, text);
    if (status.ok()) break;
    if (attempt < kSettingsFileTries) Pause(sleep);
  }
  return status;
}

TStatus ReadSettingsFile(TPlatform& platform, const std::string& path, std::string* text,
                         const TRetrySleep& sleep) {
  // The text is cleared first so the caller sees "" for a missing file. It is cleared again after
  // each failed try so that a partial read never reaches the caller.
  text->clear();
  if (!platform.FileExists(path)) return TStatus::Ok();
  TStatus status;
  for (int attempt = 1; attempt <= kSettingsFileTries; ++attempt) {
    status = ReadWholeFile(platform, path, text);
    if (status.ok()) break;
    text->clear();
    if (attempt < kSettingsFileTries) Pause(sleep);
  }
  return status;
}

bool SaveSettingsFile(TPlatform& platform, IUserInterface& ui, const std::string& path,
                      std::string_view text, const TRetrySleep& sleep) {
  TStatus status = WriteSettingsFile(platform, path, text, sleep);
  uint32_t attributes = 0;
  int64_t size = 0;
  TFileTime creation, lastWrite;
  // The size is read back only after a successful write; after a failed write it stays 0.
  if (status.ok()) status = platform.GetItemInfo(path, &attributes, &size, &creation, &lastWrite);
  // A file that could not be written at all may still hold the previous settings; that is
  // just as much a failure to report as an empty one.
  if (!status.ok() || size == 0) {
    ui.ShowMessage(WithReason("Saving to " + path + " FAILED", status));
    return false;
  }
  return true;
}

TFormGeometry ParseFormGeometry(std::string_view value) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t comma = value.find(',', start);
    // With comma at npos, substr takes the rest of the value, so the last field is pushed before
    // the loop ends.
    fields.push_back(TrimSettingsText(value.substr(start, comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // Padding to five fields leaves the missing ones empty: "10,20,800,600" gives the mode "", which
  // means Normal.
  fields.resize(std::max<size_t>(fields.size(), 5));

  constexpr int kUnreadable = -1'000'000;
  TFormGeometry geometry;
  geometry.Bounds.Left = ParseSettingsInteger(fields[0], kUnreadable);
  geometry.Bounds.Top = ParseSettingsInteger(fields[1], kUnreadable);
  geometry.Bounds.Width = ParseSettingsInteger(fields[2], 0);
  geometry.Bounds.Height = ParseSettingsInteger(fields[3], 0);
  // A left or top below -100, including the unreadable value -1000000, counts as maximised, so
  // "abc,20,800,600,Normal" is maximised.
  geometry.Maximized =
      fields[4] == "Max" || geometry.Bounds.Left < -100 || geometry.Bounds.Top < -100;
  return geometry;
}

TScreenRect FitIntoArea(const TScreenRect& r, const TScreenRect& area) {
  if (area.Width <= 0 || area.Height <= 0) return r;
  TScreenRect fitted;
  // Width and height are capped first, so the position range below is never inverted. For r =
  // 100,100,3000,500 in area 0,0,1920,1080 this gives width 1920, left 0 and top 100.
  fitted.Width = std::clamp(r.Width, 1, area.Width);
  fitted.Height = std::clamp(r.Height, 1, area.Height);
  fitted.Left = std::clamp(r.Left, area.Left, area.Left + area.Width - fitted.Width);
  fitted.Top = std::clamp(r.Top, area.Top, area.Top + area.Height - fitted.Height);
  return fitted;
}

std::string FormatFormGeometry(const TFormGeometry& geometry, const TScreenRect& workArea) {
  TScreenRect r = geometry.Bounds;
  if (geometry.Maximized) {
    // With a 1920×1080 work area at 0,0 the insets are 120 and 135, which gives
    // "120,135,1680,810,Max".
    const int insetX = workArea.Width / 16;
    const int insetY = workArea.Height / 8;
    r = {workArea.Left + insetX, workArea.Top + insetY, workArea.Width - 2 * insetX,
         workArea.Height - 2 * insetY};
  }
  // The check runs after the Max substitution, so for a maximised window it tests the inset work
  // area, not the stored bounds.
  if (r.Left < -100 || r.Top < -100) return {};
  return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Width) +
         "," + std::to_string(r.Height) + (geometry.Maximized ? ",Max" : ",Normal");
}

std::string BuildGeometryFileText(std::string_view value) {
  return BuildSettingsText({{std::string(kGeometrySection), std::string(value), false}});
}

std::string SettingsFileName(std::string_view settingsFolder, std::string_view baseName,
                             std::string_view extension) {
  return InSettings(std::string(baseName) + std::string(extension), settingsFolder);
}

std::string GeometryFileName(std::string_view settingsFolder, std::string_view baseName) {
  return InSettings(std::string(baseName) + ".Session.ini", settingsFolder);
}

std::string LegacyPositionsFileName(std::string_view settingsFolder, std::string_view baseName) {
  return InSettings(ToLowerAscii(baseName) + ".positions.ini", settingsFolder);
}

TStatus MergeLegacyPositionsFile(TPlatform& platform, const std::string& legacyPath,
                                 const std::string& geometryPath, const TRetrySleep& sleep) {
  if (!platform.FileExists(legacyPath)) return TStatus::Ok();
  std::string legacy, current;
  if (TStatus s = ReadSettingsFile(platform, legacyPath, &legacy, sleep); !s.ok()) return s;
  if (TStatus s = ReadSettingsFile(platform, geometryPath, &current, sleep); !s.ok()) return s;

  // The legacy text goes first, under its own section line. TSettingsSections::Value takes the
  // first matching section, so it finds the legacy text ahead of any section the geometry file
  // already held.
  std::string merged(kUtf8Bom);
  merged += '[';
  merged += kGeometrySection;
  merged += ']';
  merged += kCrLf;
  merged += TrimBlanks(WithoutBom(legacy));
  merged += kCrLf;
  merged += WithoutBom(current);
  // The old file is deleted only after the merged text has been written, and the status of that
  // delete becomes the result.
  if (TStatus s = WriteSettingsFile(platform, geometryPath, merged, sleep); !s.ok()) return s;
  return platform.DeleteFile(legacyPath);
}

}  // namespace tarnfox
