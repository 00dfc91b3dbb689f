// The settings file and the window geometry file: their text format, their value forms and the
// patient way they are written (another running copy of Tarnfox may hold the file for a moment).
// No Qt here; TTavlinProject (ProjectSettings.h) binds these texts to the widgets.
//
// Format, shared with the Windows program byte for byte: UTF-8 with a byte order mark, CR LF line
// ends, one section line "[" + entry + "]" followed by the value's lines. A section's value is
// its non-empty lines up to the next line that begins with "[", joined by CR LF and trimmed.
// Free text is escaped with ">" in front of every line, so a text line that begins with "[" never
// ends its section.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/Platform.h"
#include "core/support/DateTime.h"
#include "core/support/UserInterface.h"

namespace tarnfox {

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
inline constexpr std::string_view kGeometrySection = "Form Position and Size";

// Removes characters up to and including the blank (controls, CR, LF, tab) from both ends.
std::string TrimSettingsText(std::string_view text);
// Lines split at CR LF, LF or CR; a final line break adds no empty line, "" gives no line.
std::vector<std::string> SplitSettingsLines(std::string_view text);

// Splits "control.Property". False for a blank entry and for one without exactly one ".".
bool SplitSettingsEntry(std::string_view entry, std::string* control, std::string* property);
// "Text", "Items" and "Lines" hold free text and are stored escaped.
bool IsFreeTextProperty(std::string_view property);

// Trims, puts ">" in front of every line, joins by CR LF and trims again.
std::string EscapeSettingsText(std::string_view text);
// Removes one leading ">" from every line that has one; lines are joined by CR LF.
std::string UnescapeSettingsText(std::string_view value);

struct TSettingsItem {
  std::string Entry;  // the section name, "control.Property"
  std::string Value;  // as the control gives it; escaped here when IsFreeText
  bool IsFreeText = false;
};

// The whole file text: byte order mark, then each item's section line and value, CR LF after
// every line. Items are written in the given order, none is skipped.
std::string BuildSettingsText(const std::vector<TSettingsItem>& items);

// A settings text split into lines once, for looking up many sections.
class TSettingsSections {
 public:
  explicit TSettingsSections(std::string fileText);

  // Whether the entry's text occurs anywhere in the file (a section line, or inside a value).
  // An entry that occurs nowhere leaves its control at the design value.
  bool Mentions(std::string_view entry) const;
  // The value of the first section named `entry`, still escaped; "" when there is none. Lines
  // that are empty (or hold a lone escape mark) are left out, so a free text loses its empty
  // lines here.
  std::string Value(std::string_view entry) const;

 private:
  std::string Text;
  std::vector<std::string> Lines;
};

// Value forms. Numbers never follow the process locale.
std::string FormatSettingsNumber(double value);  // 5 decimals, "." before them
double ParseSettingsNumber(std::string_view text, double fallback);
int ParseSettingsInteger(std::string_view text, int fallback);  // decimal, blanks trimmed
std::string FormatSettingsDate(TDateTime value);                // DateTimeToStrX
// StrToDateTimeX of the text; `today` when it cannot be read.
TDateTime ParseSettingsDate(std::string_view text, TDateTime today);

// Pauses between tries; tests pass one that does not wait.
using TRetrySleep = std::function<void(int milliseconds)>;
inline constexpr int kSettingsFileTries = 11;
inline constexpr int kSettingsRetryPauseMs = 200;

// Writes the whole file, trying up to kSettingsFileTries times with kSettingsRetryPauseMs
// between tries. An empty `sleep` really sleeps. Returns the last failure. The file is
// replaced in one step (TPlatform::OpenForReplace): a failed try leaves the previous file.
TStatus WriteSettingsFile(TPlatform& platform, const std::string& path, std::string_view text,
                          const TRetrySleep& sleep = {});
// Reads the whole file with the same retry rule. A missing file is no failure: the text is
// then empty. The byte order mark is kept.
TStatus ReadSettingsFile(TPlatform& platform, const std::string& path, std::string* text,
                         const TRetrySleep& sleep = {});
// WriteSettingsFile, then checks the result: when the file could not be written or is empty
// afterwards, shows "Saving to " + path + " FAILED" (followed by ": " and the reason when the
// platform gave one) and returns false.
bool SaveSettingsFile(TPlatform& platform, IUserInterface& ui, const std::string& path,
                      std::string_view text, const TRetrySleep& sleep = {});

// A rectangle in screen coordinates.
struct TScreenRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

// `r` moved and shrunk as little as needed to lie inside `area`; `r` itself when `area` is empty.
// A stored window far larger than the screen, or off it, must not be applied as it stands.
TScreenRect FitIntoArea(const TScreenRect& r, const TScreenRect& area);

// The window geometry value "left,top,width,height,Normal|Max".
struct TFormGeometry {
  TScreenRect Bounds;  // for a maximised window only meaningful as the restore size
  bool Maximized = false;
};

// Fields are trimmed and missing ones empty. A left or top that cannot be read or is below -100
// means maximised, as does the mode "Max"; an unreadable width or height reads 0.
TFormGeometry ParseFormGeometry(std::string_view value);
// "Normal" stores the bounds. "Max" stores the work area inset by a sixteenth of its width left
// and right and an eighth of its height top and bottom, so that restoring the window later
// gives a sensible size. "" (store nothing) when the left or top to store is below -100.
std::string FormatFormGeometry(const TFormGeometry& geometry, const TScreenRect& workArea);

// The geometry file's text: the one section "[Form Position and Size]".
std::string BuildGeometryFileText(std::string_view value);

// File names in the settings folder for an executable base name ("tarnfox").
std::string SettingsFileName(std::string_view settingsFolder, std::string_view baseName,
                             std::string_view extension = ".ini");
std::string GeometryFileName(std::string_view settingsFolder, std::string_view baseName);
std::string LegacyPositionsFileName(std::string_view settingsFolder, std::string_view baseName);

// When the positions file of older versions exists, puts its text at the top of the geometry
// file under "[Form Position and Size]" (whatever the geometry file held stays below it) and
// deletes it. The old file is kept when the geometry file cannot be written.
TStatus MergeLegacyPositionsFile(TPlatform& platform, const std::string& legacyPath,
                                 const std::string& geometryPath, const TRetrySleep& sleep = {});

}  // namespace tarnfox
