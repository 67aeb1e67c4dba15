#pragma once

#include "driver/search.h"

// The straightforward search: every candidate drawn on a whole canvas of its own
// and scored over the whole picture, the winner copied over all other canvases.
// Kept as the reference the incremental search is measured and checked against.
extern const SearchMethod kWholeCanvasSearch;
