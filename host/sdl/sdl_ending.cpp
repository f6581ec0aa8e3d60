// The SDL back end's ending on a signal: the handlers and the children's
// tie to the program (sdl_ending.h).
#include "host/sdl/sdl_ending.h"

#include <csignal>

#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace host::detail {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t g_endSignal = 0;
volatile sig_atomic_t g_boxShowing = 0;
volatile sig_atomic_t g_watching = 0;
struct sigaction g_before[3];
// A page shared with the children: the one forked last writes its number
// there, so that the program can end the box it shows.
struct SharedPage {
    volatile pid_t lastChild;
};
SharedPage* g_page = nullptr;
pid_t g_forkingParent = 0;

void OnEndSignal(int signal) {
    if (g_endSignal) {
        // Asked again: the program ends where it stands.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    g_endSignal = signal;
    if (g_boxShowing && g_page && g_page->lastChild > 0) kill(g_page->lastChild, SIGKILL);
}

void BeforeFork() {
    g_forkingParent = getpid();
}

// In every child: it dies with the program (the thread that forked it, the
// program's own for the check and the boxes), and ends on the signals as
// any process does.
void InChild() {
    if (!g_watching) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The program ended before the tie was made, or is ending.
    if (getppid() != g_forkingParent || g_endSignal) _exit(1);
    for (int s : kEndSignals) std::signal(s, SIG_DFL);
    if (g_page) g_page->lastChild = getpid();
}

}  // namespace

void WatchEndSignals() {
    static bool tied = false;
    if (!tied) {
        tied = true;
        void* page = mmap(nullptr, sizeof(SharedPage), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page != MAP_FAILED) g_page = static_cast<SharedPage*>(page);
        pthread_atfork(BeforeFork, nullptr, InChild);
    }
    g_endSignal = 0;
    g_boxShowing = 0;
    if (g_page) g_page->lastChild = 0;
    struct sigaction on {};
    on.sa_handler = OnEndSignal;
    on.sa_flags = SA_RESTART;  // the program's reads and waits go on as if nothing came
    sigemptyset(&on.sa_mask);
    // A signal ignored as the program started (SIGHUP under nohup, SIGINT
    // in a shell's background job) stays ignored.
    for (int i = 0; i < 3; ++i) {
        sigaction(kEndSignals[i], nullptr, &g_before[i]);
        if (g_before[i].sa_handler != SIG_IGN) sigaction(kEndSignals[i], &on, nullptr);
    }
    g_watching = 1;
}

void ForgetEndSignals() {
    if (!g_watching) return;
    g_watching = 0;
    for (int i = 0; i < 3; ++i) sigaction(kEndSignals[i], &g_before[i], nullptr);
}

int EndSignal() {
    return g_endSignal;
}

void BoxShowing(bool showing) {
    if (showing && g_page) g_page->lastChild = 0;
    g_boxShowing = showing;
}

}  // namespace host::detail
