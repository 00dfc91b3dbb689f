// The sort orders shared by every list and tree of Tarnfox. Each comparison returns -1, 0 or 1
// for ascending order; a descending view passes its operands swapped.
//
// Text comparisons read UTF-8 and ignore case by folding every code point to lower case with
// the C.UTF-8 locale's rules (plain ASCII folding when that locale is missing). Folded code
// points compare by value, so the order is the same in every user locale. A byte that does not
// belong to a well-formed UTF-8 sequence compares by its own value and after every character.
// All of them are thread-safe and do not allocate.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/support/DateTime.h"

namespace tarnfox {

int CompareInt64(int64_t a, int64_t b);
// 1 when a > b, 0 when a == b, -1 otherwise, so a NaN on either side gives -1. Sorting with
// these is safe only with a sort that tolerates such an inconsistent order (TListX::Sort).
int CompareSingle(float a, float b);
int CompareDate(TDateTime a, TDateTime b);

// Case-insensitive order over the whole of both texts; 0 only when they are equal ignoring case.
int CompareStringCI_101(std::string_view a, std::string_view b);
// Case ignored, with the bytes breaking ties: a total order, so that names differing only in case
// (two distinct files on Linux) keep one order wherever they are sorted.
int CompareNamesCIThenBytes(std::string_view a, std::string_view b);

// Natural order: runs of ASCII digits compare by their numeric value (file2 before file10, any
// length without overflow), everything else as CompareStringCI_101. Texts that differ only in
// leading zeros are not equal: the run with fewer zeros comes first (file1 before file01).
int StrCmpLogicalW_101(std::string_view a, std::string_view b);

// Paths compared folder by folder with CompareStringCI_101, so that "/a/c" sorts before
// "/a b/c" and a folder's contents stay together. When one path is a prefix of the other by
// whole components, the shorter one comes first. An empty path has no components.
int CompareDirectories101_with_CompareText(std::string_view a, std::string_view b,
                                           char separator = '/');

// The text with every character folded to lower case by the rule of the comparisons above;
// malformed bytes are copied unchanged.
std::string LowerCaseUtf8(std::string_view text);
void AppendLowerCaseUtf8(std::string& out, std::string_view text);

}  // namespace tarnfox
