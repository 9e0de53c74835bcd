// The screen object: the full size of the primary display in pixels.
#pragma once

namespace installer::toolkit::Screen {

int Width();
int Height();

}  // namespace installer::toolkit::Screen
