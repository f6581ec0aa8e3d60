// Preloaded into a program: SDL's OpenGL context never comes, as with a
// graphics driver that hangs.  The call waits for ever, so the program's
// renderer check, whose child makes the context, gets no answer.
#include <unistd.h>

extern "C" void* SDL_GL_CreateContext(void*) {
    for (;;) pause();
}
