#pragma once

namespace strandel {

// The whole program: command line, set-up, search and final writes. Returns the
// exit status.
int runStrandel(int argc, const char* const* argv);

}  // namespace strandel
