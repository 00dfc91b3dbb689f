// libFuzzer target: any bytes as a settings or geometry file, read as the window reads them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/SettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarnfox;
  // The input is copied into a string that keeps its exact length, including any zero bytes.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const TSettingsSections sections(text);
  // The value of each of these four sections goes through every parser, so one input exercises all
  // of them.
  for (const char* entry : {"[edTreemapDirectory.Text]", "[rgFolderColors.ItemIndex]",
                            "[lbHistory.Items]", "[Form Position and Size]"}) {
    const std::string value = sections.Value(entry);
    (void)UnescapeSettingsText(value);
    (void)ParseSettingsInteger(value, 0);
    (void)ParseSettingsNumber(value, 0);
    (void)ParseSettingsDate(value, 45000);
    const TFormGeometry geometry = ParseFormGeometry(value);
    const TScreenRect fitted = FitIntoArea(geometry.Bounds, {0, 0, 1920, 1080});
    // FitIntoArea must never return a rectangle larger than the 1920 × 1080 area. The trap makes
    // libFuzzer report any input that breaks this rule as a crash.
    if (fitted.Width > 1920 || fitted.Height > 1080) __builtin_trap();
    (void)FormatFormGeometry(geometry, {0, 0, 1920, 1080});
  }
  // Every line of the input, not just the sections above, is split into control and property.
  for (const std::string& line : SplitSettingsLines(text)) {
    std::string control, property;
    (void)SplitSettingsEntry(line, &control, &property);
  }
  return 0;
}
