/*
 * Turns the compared entries into what the folder comparison page shows and exports.
 * ShownCompareEntries keeps the entries that pass both the outcome boxes and the filter words.
 * SumCompareRows and CompareRowsExportText then work on that chosen list. Names in the export go
 * through the escaping, so a tab or line break inside a name cannot split a row.
 */
#include "core/compare/DirectoryCompareRows.h"

#include "core/support/Compare.h"
#include "core/support/DateTime.h"
#include "core/support/Text.h"

namespace tarnfox {

// Every status besides the four named falls to Other, FC_CANCELLED and FC_DELETED among them.
bool TCompareOutcomeFilter::Shows(TFileCompareResult status) const {
  switch (status) {
    case FC_IDENTICAL: return Identical;
    case FC_RIGHT_MISSING: return LeftOnly;
    case FC_SIZE_DIFFERENT: return DifferentSize;
    case FC_LOOSE_COPY: return LooseCopy;
    default: return Other;
  }
}

std::vector<TFileEntryCompare*> ShownCompareEntries(const TObjectListX<TFileEntryCompare>& entries,
                                                    const TCompareOutcomeFilter& filter,
                                                    std::string_view filterText) {
  const TMatchTerms terms = PrepareMatchTerms(SplitFilterWords(filterText));
  // With no required or excluded word, the path text is never built, and every entry that the
  // outcome boxes show is kept.
  const bool anyWord = !terms.Required.empty() || !terms.Excluded.empty();
  std::vector<TFileEntryCompare*> rows;
  std::string text;
  for (const auto& entry : entries) {
    if (!filter.Shows(entry->Status())) continue;
    if (anyWord) {
      // One buffer serves every entry; assign reuses its capacity.
      text.assign(entry->Path).append(" ").append(entry->FileName);
      if (!IsMatch(terms, text)) continue;
    }
    rows.push_back(entry.get());
  }
  return rows;
}

TCompareRowTotals SumCompareRows(const std::vector<TFileEntryCompare*>& rows) {
  TCompareRowTotals totals;
  for (const TFileEntryCompare* row : rows) {
    ++totals.Count;
    totals.Bytes += row->Size;
  }
  return totals;
}

// Example: ("MB", 3) gives 3,145,728, while any other unit, "bytes" included, returns the value
// unchanged.
int64_t DecodeSize(std::string_view unit, int64_t value) {
  const std::string lower = LowerCaseUtf8(unit);
  if (lower == "kb") return value * 1024;
  if (lower == "mb") return value * 1048576;
  if (lower == "gb") return value * 1073741824;
  return value;
}

void AppendEscapedListedName(std::string& out, std::string_view name) {
  // Nearly every name needs no escape.
  if (!HoldsAnyOf(name, '\\', '\n', '\r', '\t')) {
    out.append(name);
    return;
  }
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < name.size(); ++i) {
    const char* code = nullptr;
    switch (name[i]) {
      case '\\': code = "\\\\"; break;
      case '\n': code = "\\n"; break;
      case '\r': code = "\\r"; break;
      case '\t': code = "\\t"; break;
      default: continue;
    }
    // Copies the plain bytes before each escaped one. For "a\tb", "a" and "\\t" are appended, run
    // becomes 2, and "b" is appended after the loop.
    out.append(name.substr(run, i - run)).append(code);
    run = i + 1;
  }
  out.append(name.substr(run));
}

std::string EscapeListedName(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  AppendEscapedListedName(out, name);
  return out;
}

std::string CompareRowsExportText(const std::vector<TFileEntryCompare*>& rows,
                                  const std::string& leftRoot, const std::string& rightRoot) {
  std::string out = "Left file\tRight file\tSize\tDate\tStatus\r\n";
  for (const TFileEntryCompare* row : rows) {
    out += EscapeListedName(row->FullFileName());
    out += '\t';
    // The column is empty when the entry's folder is not under leftRoot.
    out += EscapeListedName(RightFileName(*row, leftRoot, rightRoot));
    out += '\t';
    out += std::to_string(row->Size);
    out += '\t';
    // A DateM of 0 leaves the date column empty but keeps its tab.
    if (row->DateM != 0) out += DateTimeToStrX_noms(row->DateM);
    out += '\t';
    out += CompareStatusToString(row->Status());
    out += "\r\n";
  }
  return out;
}

}  // namespace tarnfox
