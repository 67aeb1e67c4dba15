#pragma once

#include <vector>

#include "driver/outputs.h"

namespace strandel {

// Creates and removes a file beside each output, so that a folder that cannot be
// written is found before the search rather than after it. False when any cannot;
// each is reported on standard error with the folder and the reason.
bool outputFoldersWritable(const std::vector<OutputFile>& outputs);

}  // namespace strandel
