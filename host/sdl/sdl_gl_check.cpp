// The renderer check: what the OpenGL SDL would draw with calls itself,
// asked in a child process so that the graphics library loaded to answer
// (with the compiler and threads of one that rasterises on the processor)
// goes with the child.
#include "host/sdl/sdl_present.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace host::detail {

bool PresentInSoftware(const char* glRenderer) {
    if (!glRenderer) return false;
    std::string name(glRenderer);
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* rasteriser : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (name.find(rasteriser) != std::string::npos) return true;
    return false;
}

std::string ProbeGlRenderer() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_Window* window = SDL_Init(SDL_INIT_VIDEO) == 0
                             ? SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN)
                             : nullptr;
    using GetString = const GLubyte*(APIENTRY*)(GLenum);
    if (!window || !SDL_GL_CreateContext(window)) return {};
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const char* name = getString ? reinterpret_cast<const char*>(getString(GL_RENDERER)) : nullptr;
    return name ? name : "";
}

GlCheck StartGlCheck(std::string (*probe)(), int boundMs) {
    GlCheck check;
    check.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    int ends[2];
    // Close-on-exec: a program the graphics library starts in the child
    // (a helper that may outlive it) holds no end of the pipe.
    if (pipe2(ends, O_CLOEXEC) != 0) return check;
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const std::string name = probe();
        size_t written = 0;
        while (written < name.size()) {
            const ssize_t n = write(ends[1], name.data() + written, name.size() - written);
            if (n <= 0) _exit(1);
            written += size_t(n);
        }
        _exit(0);
    }
    close(ends[1]);
    if (child < 0) {
        close(ends[0]);
        return check;
    }
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    check.pid = child;
    check.fd = ends[0];
    return check;
}

namespace {

// Takes what the pipe holds now; false once it has ended (or failed).
bool Drain(int fd, std::string* name) {
    for (;;) {
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            // A renderer's name is a line; more is not a name.
            if (name->size() < 4096) name->append(buffer, size_t(n));
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

}  // namespace

std::string FinishGlCheck(GlCheck* check, std::string* note) {
    using Clock = std::chrono::steady_clock;
    std::string name;
    if (check->fd < 0) {
        *note = "the renderer check could not start";
        return name;
    }
    // The answer is complete when the pipe ends or the child has ended (a
    // process it left behind may still hold the pipe open): the pipe is
    // looked at every few milliseconds until then, or until the bound.
    bool ended = false, answered = false;
    for (;;) {
        if (!Drain(check->fd, &name)) {
            answered = true;
            break;
        }
        if (waitpid(check->pid, nullptr, WNOHANG) == check->pid) {
            ended = true;
            Drain(check->fd, &name);
            answered = true;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(check->deadline - Clock::now());
        if (left.count() <= 0) break;
        pollfd wait{check->fd, POLLIN, 0};
        poll(&wait, 1, int(std::min<long long>(left.count(), 10)));
    }
    close(check->fd);
    check->fd = -1;
    if (!ended) {
        kill(check->pid, SIGKILL);
        waitpid(check->pid, nullptr, 0);
    }
    check->pid = -1;
    if (!answered) {
        *note = "the renderer check gave no answer in time";
        return {};
    }
    if (const size_t end = name.find('\n'); end != std::string::npos) name.resize(end);
    // The name goes to the program's log: printable characters only, and
    // no longer than a name is.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    if (name.size() > kGlNameMost) name.resize(kGlNameMost);
    if (name.empty()) *note = "no OpenGL renderer";
    return name;
}

}  // namespace host::detail
