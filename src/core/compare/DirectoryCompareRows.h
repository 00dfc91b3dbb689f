// What the folder comparison page shows of the compared entries: the rows that pass the
// outcome boxes and the word filter, their totals, the size unit of the minimum size, and the
// tab-separated export of the rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/compare/DirectoryCompare.h"

namespace tarnfox {

// The five outcome boxes of the page.
struct TCompareOutcomeFilter {
  bool Identical = true;      // FC_IDENTICAL
  bool LeftOnly = true;       // FC_RIGHT_MISSING
  bool DifferentSize = true;  // FC_SIZE_DIFFERENT
  bool LooseCopy = true;      // FC_LOOSE_COPY
  // Everything else: not compared yet, cancelled, deleted, and files that could not be read,
  // which would otherwise vanish from every view once the comparison has ended.
  bool Other = true;

  bool Shows(TFileCompareResult status) const;
};

// The entries, in scan order, whose outcome the filter shows and whose Path + " " + FileName
// the filter words accept.
std::vector<TFileEntryCompare*> ShownCompareEntries(const TObjectListX<TFileEntryCompare>& entries,
                                                    const TCompareOutcomeFilter& filter,
                                                    std::string_view filterText);

struct TCompareRowTotals {
  int64_t Count = 0;
  int64_t Bytes = 0;
};
TCompareRowTotals SumCompareRows(const std::vector<TFileEntryCompare*>& rows);

// A size in the unit of the size box: "bytes" as it stands, "KB", "MB" and "GB" times 1,024,
// 1,048,576 and 1,073,741,824 (any letter case).
int64_t DecodeSize(std::string_view unit, int64_t value);

// A name as the folder comparison prints it: the bytes as they are, except a backslash as two,
// a newline as "\n", a carriage return as "\r" and a tab as "\t".
std::string EscapeListedName(const std::string& name);
void AppendEscapedListedName(std::string& out, std::string_view name);

// One line per row: left file, right file, size, date ("yyyy-mm-dd hh:nn:ss") and outcome,
// separated by tabs, after a heading line; each line ends with CR LF. Names are written as
// --compare-folders prints them (tab, CR, LF and "\" escaped), so every line stays one row.
std::string CompareRowsExportText(const std::vector<TFileEntryCompare*>& rows,
                                  const std::string& leftRoot, const std::string& rightRoot);

}  // namespace tarnfox
