// The SDL back end's choice of the renderer that shows the window's
// pictures, kept apart from SDL so that it can be tried on any renderer.
#pragma once

namespace host::detail {

// Whether SDL's software renderer, copying each picture into the window's
// own pixels, shows the pictures more cheaply than SDL's accelerated one,
// whose OpenGL names its renderer `glRenderer` (GL_RENDERER; nullptr where
// there is no OpenGL).  An OpenGL that rasterises on the processor
// (llvmpipe, softpipe, swrast: no graphics card behind it) costs a texture
// upload, a rasterised quad and a copy to the window for each picture, and
// its compiler's and threads' memory; any other is taken for a graphics
// card, which draws the picture scaled at no cost to the processor.
bool PresentInSoftware(const char* glRenderer);

}  // namespace host::detail
