// The SDL back end's choice of how the window shows its pictures, kept
// apart from the window so that it can be tried on any renderer's name and
// any child process.
#pragma once

#include <chrono>
#include <string>

namespace host::detail {

// Whether the processor, copying each picture into the window's own
// pixels, shows the pictures more cheaply than SDL's accelerated renderer,
// whose OpenGL names its renderer `glRenderer` (GL_RENDERER; nullptr where
// there is no OpenGL).  An OpenGL that rasterises on the processor
// (llvmpipe, softpipe, swrast: no graphics card behind it) costs a texture
// upload, a rasterised quad and a copy to the window for each picture, and
// its compiler's and threads' memory; any other is taken for a graphics
// card, which draws the picture scaled at no cost to the processor.
bool PresentInSoftware(const char* glRenderer);

// The renderer check: `probe` runs in a child process started at once and
// writes its answer to a pipe, while the program goes on loading; the
// answer is collected when the window opens, and given up `boundMs` after
// the start.
struct GlCheck {
    int pid = -1;  // the child; -1 when none runs
    int fd = -1;   // the pipe's reading end
    std::chrono::steady_clock::time_point deadline;
};
GlCheck StartGlCheck(std::string (*probe)(), int boundMs);
// The child's answer, up to its first line break, its bytes outside
// printable ASCII made '?' and cut to kGlNameMost: waits until the pipe
// ends or the child has ended, at most until the bound, then stops the
// child.  Empty with the reason in `note` where there is no name.
constexpr size_t kGlNameMost = 100;
std::string FinishGlCheck(GlCheck* check, std::string* note);
// The probe the program runs: SDL's OpenGL in a hidden window, its
// GL_RENDERER; empty where it has none.
std::string ProbeGlRenderer();
// The bound of the program's own check, from its start.
constexpr int kGlCheckBoundMs = 1000;

}  // namespace host::detail
