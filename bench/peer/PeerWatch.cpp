// Starts a keyboard program and measures it from outside, as a person would see it: the time
// from start to the screen holding still with the keyboard on it, the resident memory then, and
// for every click on a key (XTest) the time to the field's pixels changing and the CPU the
// process spent on it.
// Usage: ovolan-peer-watch --key X,Y --erase X,Y --field X,Y,W,H --board X,Y,W,H [--presses N]
//            [--type] -- PROGRAM [ARG...]
// Clicks alternate between key and erase (Backspace), so that the field never fills up and
// every click changes it; field: what typing changes; board: where the keyboard shows. With
// --type the server's own keys g and BackSpace are pressed instead: what any typing costs.
// Prints one line: start_ms=... still_ms=... rss_kib=... press_ms=... cpu_ms=... presses=...
// missed=...
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// A shared-memory grab of one rectangle of the root window, hashed: equal hashes, equal pixels.
class Grab
{
public:
    Grab(Display *display, int x, int y, int w, int h) : Dpy(display), X(x), Y(y)
    {
        const int screen = DefaultScreen(Dpy);
        Image = XShmCreateImage(Dpy, DefaultVisual(Dpy, screen), DefaultDepth(Dpy, screen), ZPixmap,
                                nullptr, &Shm, w, h);
        Shm.shmid = shmget(IPC_PRIVATE, size_t(Image->bytes_per_line) * h, IPC_CREAT | 0600);
        Shm.shmaddr = Image->data = static_cast<char *>(shmat(Shm.shmid, nullptr, 0));
        Shm.readOnly = False;
        XShmAttach(Dpy, &Shm);
        XSync(Dpy, False);
        shmctl(Shm.shmid, IPC_RMID, nullptr);
    }
    ~Grab()
    {
        XShmDetach(Dpy, &Shm);
        XDestroyImage(Image);
        shmdt(Shm.shmaddr);
    }
    Grab(const Grab &) = delete;
    Grab &operator=(const Grab &) = delete;

    // Every 4th pixel of every 4th row.
    std::vector<unsigned> Sample()
    {
        XShmGetImage(Dpy, DefaultRootWindow(Dpy), Image, X, Y, AllPlanes);
        std::vector<unsigned> pixels;
        for (int y = 0; y < Image->height; y += 4) {
            const char *row = Image->data + size_t(y) * Image->bytes_per_line;
            for (int x = 0; x < Image->width; x += 4) {
                unsigned pixel = 0;
                std::memcpy(&pixel, row + size_t(x) * 4, 4);
                pixels.push_back(pixel);
            }
        }
        return pixels;
    }

    unsigned long long Hash()
    {
        XShmGetImage(Dpy, DefaultRootWindow(Dpy), Image, X, Y, AllPlanes);
        unsigned long long hash = 1469598103934665603ULL;
        const size_t words = size_t(Image->bytes_per_line) * Image->height / 8;
        const auto *data = reinterpret_cast<const unsigned long long *>(Image->data);
        for (size_t i = 0; i < words; ++i)
            hash = (hash ^ data[i]) * 1099511628211ULL;
        return hash;
    }

private:
    Display *Dpy;
    int X, Y;
    XImage *Image = nullptr;
    XShmSegmentInfo Shm{};
};

long StatusKib(pid_t pid, const char *field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

double CpuMs(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // After the name: state is field 3, utime field 14, stime field 15.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

void Pause(int us = 500)
{
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}

// Polls until the grabs' pixels have not changed for quietMs; returns the time of the last
// change, or a negative number when they never held still within limitMs.
double SettleTime(std::vector<Grab *> grabs, Clock::time_point from, double quietMs, double limitMs)
{
    auto hashAll = [&] {
        unsigned long long h = 0;
        for (Grab *g : grabs)
            h = h * 31 + g->Hash();
        return h;
    };
    unsigned long long last = hashAll();
    double changed = MsSince(from);
    while (MsSince(from) < limitMs) {
        Pause();
        const unsigned long long now = hashAll();
        const double t = MsSince(from);
        if (now != last) {
            last = now;
            changed = t;
        } else if (t - changed >= quietMs) {
            return changed;
        }
    }
    return -1;
}

bool ParseInts(const char *text, std::vector<int> &out, size_t count)
{
    out.clear();
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, ','))
        out.push_back(std::atoi(part.c_str()));
    return out.size() == count;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<int> key, erase, field, board;
    int presses = 200;
    bool typeKeys = false;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (!std::strcmp(argv[i], "--key") && i + 1 < argc)
            ParseInts(argv[++i], key, 2);
        else if (!std::strcmp(argv[i], "--erase") && i + 1 < argc)
            ParseInts(argv[++i], erase, 2);
        else if (!std::strcmp(argv[i], "--field") && i + 1 < argc)
            ParseInts(argv[++i], field, 4);
        else if (!std::strcmp(argv[i], "--board") && i + 1 < argc)
            ParseInts(argv[++i], board, 4);
        else if (!std::strcmp(argv[i], "--type"))
            typeKeys = true;
        else if (!std::strcmp(argv[i], "--presses") && i + 1 < argc)
            presses = std::atoi(argv[++i]);
    }
    if (key.size() != 2 || erase.size() != 2 || field.size() != 4 || board.size() != 4 ||
        i + 1 >= argc) {
        std::fprintf(stderr, "usage: ovolan-peer-watch --key X,Y --erase X,Y --field X,Y,W,H "
                             "--board X,Y,W,H [--presses N] [--type] -- PROGRAM [ARG...]\n");
        return 2;
    }
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "ovolan-peer-watch: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(dpy);
    Grab whole(dpy, 0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen));
    Grab box(dpy, field[0], field[1], field[2], field[3]);
    Grab keys(dpy, board[0], board[1], board[2], board[3]);
    const std::vector<unsigned> emptyBoard = keys.Sample();

    const Clock::time_point started = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[i + 1], argv + i + 1);
        std::perror("ovolan-peer-watch: exec");
        _exit(127);
    }
    auto fail = [&](const char *what) {
        std::fprintf(stderr, "ovolan-peer-watch: %s\n", what);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return 1;
    };
    // Shown: the keyboard's place is within 1% of what it shows once the whole screen has held
    // still for 1.5 s (a label that fades in or out does not count as showing the keyboard).
    std::vector<std::pair<double, std::vector<unsigned>>> frames{{0.0, emptyBoard}};
    unsigned long long screenNow = whole.Hash();
    double changed = 0;
    for (;;) {
        Pause();
        const double t = MsSince(started);
        std::vector<unsigned> board = keys.Sample();
        if (board != frames.back().second)
            frames.emplace_back(t, std::move(board));
        const unsigned long long h = whole.Hash();
        if (h != screenNow) {
            screenNow = h;
            changed = t;
        } else if (t - changed >= 1500 && frames.size() > 1) {
            break;
        }
        if (t > 30000)
            return fail("the program never showed a still screen with its keyboard");
    }
    const std::vector<unsigned> &last = frames.back().second;
    double startMs = frames.back().first;
    for (const auto &[t, board] : frames) {
        size_t same = 0;
        for (size_t p = 0; p < board.size(); ++p)
            same += board[p] == last[p];
        if (same >= board.size() * 99 / 100) {
            startMs = t;
            break;
        }
    }
    const long rssKib = StatusKib(pid, "VmRSS:");

    SettleTime({&whole}, Clock::now(), 200, 5000);
    std::vector<double> latencies;
    int missed = 0;
    double cpuBefore = 0;
    // The first click is left out: what it builds once (caches, popups) a person pays once.
    for (int p = 0; p <= presses; ++p) {
        if (p == 1)
            cpuBefore = CpuMs(pid);
        const unsigned long long before = box.Hash();
        const bool erasing = p % 2 == 1;
        if (typeKeys) {
            const KeyCode code = XKeysymToKeycode(dpy, erasing ? XK_BackSpace : XK_g);
            XTestFakeKeyEvent(dpy, code, True, 0);
            XTestFakeKeyEvent(dpy, code, False, 0);
        } else {
            const std::vector<int> &at = erasing ? erase : key;
            XTestFakeMotionEvent(dpy, screen, at[0], at[1], 0);
            XTestFakeButtonEvent(dpy, 1, True, 0);
            XTestFakeButtonEvent(dpy, 1, False, 0);
        }
        XSync(dpy, False);
        const Clock::time_point released = Clock::now();
        double latency = -1;
        while (MsSince(released) < 2000) {
            if (box.Hash() != before) {
                latency = MsSince(released);
                break;
            }
            Pause(100);
        }
        if (latency < 0)
            ++missed;
        else if (p > 0)
            latencies.push_back(latency);
        // Let the press's last frame (key face, popup) reach the screen before the next click.
        SettleTime({&whole}, Clock::now(), 60, 3000);
    }
    const double cpuMs = (CpuMs(pid) - cpuBefore) / presses;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (latencies.empty())
        return fail("no click changed the field");
    std::sort(latencies.begin(), latencies.end());
    std::printf(
        "start_ms=%.1f still_ms=%.1f rss_kib=%ld press_ms=%.3f cpu_ms=%.3f presses=%zu missed=%d\n",
        startMs, changed, rssKib, latencies[latencies.size() / 2], cpuMs, latencies.size(), missed);
    return 0;
}
