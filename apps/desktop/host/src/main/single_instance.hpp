#pragma once

#include "platform/windows.hpp"

namespace velandro {

// A second launch of the program: its arguments and working folder are ignored; the window
// `main`, if it exists, leaves the minimized state, shows itself and takes the focus. Each
// step is tried even when an earlier one failed.
void raise_main_window(Windows& windows);

}  // namespace velandro
