#pragma once
// The tool-bar images (16 x 15 of the window's units) by command id.

class wxBitmapBundle;

namespace velmora {

// The command's image, drawn afresh for each display scale so that it stays sharp; an empty
// bundle for a command without an image.
wxBitmapBundle ToolImage(int id);

}  // namespace velmora
