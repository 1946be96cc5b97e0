// The program itself, started as a user starts it, on the virtual X server
// this test runs under (xvfb-run) with sfc-devsim mounted: its window comes up,
// its start-up check finds the device's old firmware and says so, the screen
// is photographed, sfc-cli uses the device beside the idle window, and the
// program closes as a user closes it. Its window carries its icon and the
// class its desktop entry names.
#include "tests/support/fuse_volume.h"

#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

bool wait_until(const std::function<bool()> &condition, int limit_ms = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Windows come and go while the test looks at them: a request about one that
// has just gone fails, and that is no reason to end the test (Xlib's default).
int ignore_x_error(Display *, XErrorEvent *)
{
    return 0;
}

// A window's title as the program set it (UTF-8).
std::string title_of(Display *x, Window w)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    std::string title;
    if (XGetWindowProperty(x, w, XInternAtom(x, "_NET_WM_NAME", False), 0, 1024, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<const char *>(data), count);
        XFree(data);
    }
    return title;
}

// The top-level window on screen whose title begins with `title`, or 0.
// There is no window manager: top-level windows are the root's children.
Window shown_window(Display *x, const std::string &title)
{
    Window root, parent, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable &&
            title_of(x, children[i]).rfind(title, 0) == 0)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

QImage screenshot(Display *x)
{
    const Window root = DefaultRootWindow(x);
    XWindowAttributes a;
    XGetWindowAttributes(x, root, &a);
    XImage *shot = XGetImage(x, root, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!shot)
        return QImage();
    QImage image(a.width, a.height, QImage::Format_RGB32);
    // The server's 24-bit TrueColor pixels, whatever their layout in memory.
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return int((pixel >> shift) & mask);
    };
    for (int y = 0; y < a.height; ++y)
        for (int x0 = 0; x0 < a.width; ++x0) {
            const unsigned long p = XGetPixel(shot, x0, y);
            image.setPixel(x0, y,
                           qRgb(channel(p, shot->red_mask), channel(p, shot->green_mask), channel(p, shot->blue_mask)));
        }
    XDestroyImage(shot);
    return image;
}

size_t colours_in(const QImage &image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

// The StartupWMClass its desktop entry names.
std::string startup_wm_class()
{
    std::ifstream entry(SFC_DESKTOP_ENTRY);
    const std::string key = "StartupWMClass=";
    for (std::string line; std::getline(entry, line);)
        if (line.rfind(key, 0) == 0)
            return line.substr(key.size());
    return std::string();
}

// The class of the window's WM_CLASS, by which X11 desktops find its launcher.
std::string window_class(Display *x, Window w)
{
    XClassHint hint{};
    if (!XGetClassHint(x, w, &hint))
        return std::string();
    const std::string klass = hint.res_class ? hint.res_class : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
    return klass;
}

bool has_icon(Display *x, Window w)
{
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char *data = nullptr;
    XGetWindowProperty(x, w, XInternAtom(x, "_NET_WM_ICON", False), 0, 4, False, AnyPropertyType, &type, &format,
                       &count, &after, &data);
    if (data)
        XFree(data);
    return count > 2; // a width, a height and pixels
}

// What the window's close button does: the window manager's request to close.
void ask_to_close(Display *x, Window w)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, w, False, NoEventMask, &e);
    XFlush(x);
}

} // namespace

TEST(Smoke, TheProgramStartsFindsTheDeviceAndCloses)
{
    fuse_volume::Volume volume;
    MOUNT_OR_SKIP(volume, {"--board=lorom"}); // a test cartridge and firmware 303
    Display *x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr) << "no X display: run under xvfb-run";
    XSetErrorHandler(ignore_x_error);

    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Both programs keep their data (the job log) in the test's folder.
    setenv("XDG_DATA_HOME", volume.path("data").c_str(), 1);
    const pid_t program = fuse_volume::spawn({SFC_DRIVER_PROGRAM});
    ASSERT_GT(program, 0);
    int status = 0;
    bool reaped = false;
    const auto ended = [&] { return reaped || (reaped = waitpid(program, &status, WNOHANG) == program); };

    Window window = 0, notice = 0;
    EXPECT_TRUE(wait_until([&] { return (window = shown_window(x, "SFC/SNES Driver 3.0 build - ")) != 0; }))
        << "no main window";
    // Tied to its launcher: the class its desktop entry names, and an icon.
    if (window) {
        EXPECT_EQ(window_class(x, window), startup_wm_class());
        EXPECT_TRUE(has_icon(x, window)) << "no window icon";
    }
    EXPECT_TRUE(wait_until([&] { return (notice = shown_window(x, "Find New Firmware 304")) != 0; }))
        << "the start-up check did not find the device's old firmware";

    // Drawn once it holds more than a handful of colours (an empty screen has one).
    QImage shot;
    EXPECT_TRUE(wait_until([&] { return colours_in(shot = screenshot(x)) > 16; }, 10000)) << "the screen is blank";
    EXPECT_TRUE(shot.save(SFC_SCREENSHOT)) << SFC_SCREENSHOT;

    if (notice) {
        ask_to_close(x, notice);
        EXPECT_TRUE(wait_until([&] { return shown_window(x, "Find New Firmware 304") == 0; }));
    }
    // The start-up check has let the device go: beside the idle window,
    // sfc-cli has it (it would say the device is busy, with exit status 1).
    const pid_t cli = fuse_volume::spawn({SFC_CLI_PROGRAM, "info"}, true);
    int cli_status = -1;
    if (cli > 0)
        waitpid(cli, &cli_status, 0);
    EXPECT_TRUE(fuse_volume::succeeded(cli_status)) << "sfc-cli info beside the idle window: status " << cli_status;
    if (window)
        ask_to_close(x, window);
    EXPECT_TRUE(wait_until(ended, 10000)) << "the program did not close";
    if (!ended()) {
        kill(program, SIGKILL);
        waitpid(program, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    XCloseDisplay(x);
}
