// How long the viewer takes to appear, against a bare Qt window of the same size, caption
// and font (BareWindow.cpp): started bare, and with a level folder on its command line.
// Each program runs on a private Xvfb (black root, no window manager); the time is from
// the start of the process to the moment its window is mapped and painted, seen from
// outside: the area of the "Load maps" button stops being the root's black. The three
// programs take turns, the order turned each round; medians of the rounds are compared.
//
// Usage: bench_startup [ROUNDS]; needs Xvfb (package xvfb).
#include "FixtureWriter.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using TClock = std::chrono::steady_clock;

pid_t Spawn(const std::vector<std::string> &arguments, const std::vector<std::string> &env)
{
    std::vector<char *> argv, envp;
    for (const std::string &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void Stop(pid_t pid)
{
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

/* Whether the button's area of the window holds more than one colour: painted. */
bool Painted(xcb_connection_t *x, xcb_window_t window)
{
    xcb_get_image_cookie_t cookie =
        xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 16, 208, 75, 25, ~0u);
    xcb_get_image_reply_t *reply = xcb_get_image_reply(x, cookie, nullptr);
    if (!reply)
        return false;
    const auto *data = reinterpret_cast<const std::uint32_t *>(xcb_get_image_data(reply));
    const int words = xcb_get_image_data_length(reply) / 4;
    bool varied = false;
    for (int i = 1; i < words && !varied; ++i)
        varied = (data[i] & 0xFFFFFF) != (data[0] & 0xFFFFFF);
    std::free(reply);
    return varied;
}

/* Milliseconds from starting the program to its window shown and painted; < 0 on failure. */
double TimeToWindow(xcb_connection_t *x, xcb_window_t root, const std::vector<std::string> &args,
                    const std::vector<std::string> &env)
{
    const TClock::time_point start = TClock::now();
    const pid_t pid = Spawn(args, env);
    if (pid < 0)
        return -1;
    xcb_window_t mapped = XCB_NONE;
    const TClock::time_point limit = start + std::chrono::seconds(20);
    while (TClock::now() < limit) {
        if (mapped == XCB_NONE) {
            xcb_flush(x);
            while (xcb_generic_event_t *event = xcb_poll_for_event(x)) {
                if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
                    const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                    if (map->event == root && !map->override_redirect)
                        mapped = map->window;
                }
                std::free(event);
            }
        }
        if (mapped != XCB_NONE && Painted(x, mapped)) {
            const double ms =
                std::chrono::duration<double, std::milli>(TClock::now() - start).count();
            Stop(pid);
            return ms;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    Stop(pid);
    return -1;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string display = ":" + std::to_string(90 + ::getpid() % 9);
    const pid_t server = Spawn(
        {"/usr/bin/Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-br"}, {});
    if (server < 0) {
        std::fprintf(stderr, "bench_startup: cannot start /usr/bin/Xvfb (apt install xvfb)\n");
        return 2;
    }
    xcb_connection_t *x = nullptr;
    for (int attempt = 0; attempt < 100; ++attempt) {
        x = xcb_connect(display.c_str(), nullptr);
        if (!xcb_connection_has_error(x))
            break;
        xcb_disconnect(x);
        x = nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!x) {
        std::fprintf(stderr, "bench_startup: Xvfb did not come up on %s\n", display.c_str());
        Stop(server);
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    char folder[] = "/tmp/corvane-startup-XXXXXX";
    if (!::mkdtemp(folder))
        return 2;
    WriteLevel(folder, MixedLevel(3, 11)); // 8 × 8, the sample level's size

    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0
            && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
            env.emplace_back(*e);
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");

    const struct {
        const char *Name;
        std::vector<std::string> Arguments;
    } programs[] = {
        {"bare Qt window", {CORVANE_BARE_WINDOW}},
        {"Corvane", {CORVANE_BINARY}},
        {"Corvane FOLDER", {CORVANE_BINARY, folder}},
    };
    std::vector<double> times[3];
    for (const auto &program : programs) // once each untimed: the files in the page cache
        TimeToWindow(x, root, program.Arguments, env);
    for (int round = 0; round < rounds; ++round)
        for (int i = 0; i < 3; ++i) {
            const int p = (round + i) % 3;
            const double ms = TimeToWindow(x, root, programs[p].Arguments, env);
            if (ms < 0) {
                std::fprintf(stderr, "bench_startup: %s showed no window\n", programs[p].Name);
                Stop(server);
                return 2;
            }
            times[p].push_back(ms);
        }

    const double bare = Median(times[0]);
    bool ok = true;
    std::printf("time to a painted window, median of %d alternating runs:\n", rounds);
    std::printf("  %-16s %7.1f ms\n", programs[0].Name, bare);
    for (int p = 1; p < 3; ++p) {
        const double ratio = Median(times[p]) / bare;
        std::printf("  %-16s %7.1f ms  %.2f x the bare window (limit 1.20): %s\n", programs[p].Name,
                    Median(times[p]), ratio, ratio <= 1.2 ? "within" : "OVER");
        ok = ok && ratio <= 1.2;
    }

    xcb_disconnect(x);
    Stop(server);
    std::filesystem::remove_all(folder);
    return ok ? 0 : 1;
}
