#pragma once

#include "driver/search.h"

// The search as the program runs it: one committed picture, and each candidate
// scored by the change its curve makes to the distance, in time proportional to
// the curve's length. Winners, distances and pictures are those of the
// whole-canvas search.
extern const SearchMethod kIncrementalSearch;
