// Start and release of the foundation library, and the process-wide facts they keep: the saved
// argument vector and the build number.
#pragma once

// The build number as text.
extern char const* BUILD_NUMBER;
