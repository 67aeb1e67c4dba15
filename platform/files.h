#pragma once

// Moves `from` to `to`, replacing `to` in one step when it exists. False with errno set.
bool renameOver(const char* from, const char* to);
