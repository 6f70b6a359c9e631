// The X window's own pixels as a clock, for the benchmarks of scripts/bench.sh: what a person sees,
// not what the web engine says it drew. The X Damage extension reports each repaint of the window
// as the X server takes it; every report is answered by a grab of the window (MIT-SHM), so each
// frame line says what the frame holds.
//
//   vorntext_pixel_clock
//
// Commands, one per line on standard input:
//   pid PID            watch the first top-level window of process PID (waits for it to map)
//   window ID          watch the window ID (decimal or 0x hex)
//   region X Y W H     judge frames only inside this rectangle of the window (default: all of it)
//   arm                take the current pixels as the baseline that later frames are held against
//   key KEYS           press and release KEYS through XTest ("ctrl+space", "shift+m", "a")
//   keep DIR           also write every frame from now on as DIR/<ns>.ppm (to look at them)
//   quit               end
// Lines on standard output, one JSON object each; ns is CLOCK_MONOTONIC in nanoseconds:
//   {"t":"window","id":N,"ns":T}                      the watched window is known
//   {"t":"frame","ns":T,"edges":E,"changed":C}        a repaint: E sharp edges in the region (text
//                                                     and borders; a smooth background has none),
//                                                     C pixels unlike the baseline (-1: not armed)
//   {"t":"armed","ns":T,"edges":E}                    the baseline is taken
//   {"t":"key","ns":T}                                the key press is sent to the X server
//   {"t":"error","what":"..."}                        a command failed
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

long long now_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void emit(const std::string& line) { std::cout << line << '\n' << std::flush; }

int x_errors = 0;
int count_error(Display* /*display*/, XErrorEvent* /*event*/) {
    ++x_errors;
    return 0;
}

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// A shared-memory image of the window's size, made anew when the size changes.
class Grabber {
public:
    explicit Grabber(Display* display) : display_(display) {}
    Grabber(const Grabber&) = delete;
    Grabber& operator=(const Grabber&) = delete;
    ~Grabber() { release(); }

    // The window's pixels now, or nullptr when it cannot be read (unmapped, gone).
    XImage* grab(Window window) {
        XWindowAttributes attributes{};
        x_errors = 0;
        if (XGetWindowAttributes(display_, window, &attributes) == 0 || attributes.map_state != IsViewable)
            return nullptr;
        if (image_ == nullptr || image_->width != attributes.width || image_->height != attributes.height ||
            depth_ != attributes.depth) {
            release();
            if (!allocate(attributes)) return nullptr;
        }
        x_errors = 0;
        if (XShmGetImage(display_, window, image_, 0, 0, AllPlanes) == 0) return nullptr;
        XSync(display_, False);
        return x_errors == 0 ? image_ : nullptr;
    }

private:
    bool allocate(const XWindowAttributes& attributes) {
        image_ = XShmCreateImage(display_, attributes.visual, static_cast<unsigned>(attributes.depth),
                                 ZPixmap, nullptr, &info_, static_cast<unsigned>(attributes.width),
                                 static_cast<unsigned>(attributes.height));
        if (image_ == nullptr) return false;
        info_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * image_->height,
                             IPC_CREAT | 0600);
        if (info_.shmid < 0) {
            XDestroyImage(image_);
            image_ = nullptr;
            return false;
        }
        info_.shmaddr = image_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
        info_.readOnly = False;
        XShmAttach(display_, &info_);
        XSync(display_, False);
        shmctl(info_.shmid, IPC_RMID, nullptr);  // gone once both sides detach
        depth_ = attributes.depth;
        return true;
    }

    void release() {
        if (image_ == nullptr) return;
        XShmDetach(display_, &info_);
        XSync(display_, False);
        image_->data = nullptr;
        XDestroyImage(image_);
        shmdt(info_.shmaddr);
        image_ = nullptr;
    }

    Display* display_;
    XImage* image_ = nullptr;
    XShmSegmentInfo info_{};
    int depth_ = 0;
};

struct Area {
    int x = 0, y = 0, width = 1 << 20, height = 1 << 20;
};

std::uint32_t pixel(const XImage* image, int x, int y) {
    const char* row = image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line;
    std::uint32_t value = 0;
    std::memcpy(&value, row + static_cast<std::ptrdiff_t>(x) * 4, 4);
    return value;
}

int channel_gap(std::uint32_t a, std::uint32_t b) {
    int gap = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int one = static_cast<int>((a >> shift) & 0xffU);
        const int two = static_cast<int>((b >> shift) & 0xffU);
        gap = std::max(gap, std::abs(one - two));
    }
    return gap;
}

// A pixel counts as an edge when it differs sharply from its right-hand neighbour.
constexpr int kEdgeGap = 48;
// A pixel counts as changed when one channel moved by more than this (dithering and rounding of
// the renderers stay below it).
constexpr int kChangeGap = 24;

struct Frame {
    long long edges = 0;
    long long changed = -1;
};

class Clock {
public:
    Clock(Display* display, int damage_event)
        : display_(display), damage_event_(damage_event), grabber_(display) {}

    void watch(Window window) {
        if (damage_ != 0) XDamageDestroy(display_, damage_);
        window_ = window;
        damage_ = XDamageCreate(display_, window, XDamageReportNonEmpty);
        XSelectInput(display_, window, StructureNotifyMask);
        emit("{\"t\":\"window\",\"id\":" + std::to_string(window) + ",\"ns\":" + std::to_string(now_ns()) +
             "}");
    }

    void wait_for_pid(long pid) { wanted_pid_ = pid; }

    void set_region(const Area& region) { region_ = region; }

    void keep_frames(const std::string& folder) { keep_ = folder; }

    void arm() {
        const long long at = now_ns();
        XImage* image = window_ != 0 ? grabber_.grab(window_) : nullptr;
        if (image == nullptr) {
            emit(R"({"t":"error","what":"the window cannot be read to arm"})");
            return;
        }
        baseline_.assign(image->data,
                         image->data + static_cast<std::ptrdiff_t>(image->bytes_per_line) * image->height);
        baseline_width_ = image->width;
        baseline_height_ = image->height;
        const Frame frame = judge(image);
        emit("{\"t\":\"armed\",\"ns\":" + std::to_string(at) + ",\"edges\":" + std::to_string(frame.edges) +
             "}");
    }

    // Handles one X event; true when it was a repaint of the watched window.
    void handle(XEvent& event) {
        if (event.type == damage_event_ + XDamageNotify) {
            const auto& notify = reinterpret_cast<XDamageNotifyEvent&>(event);
            if (notify.drawable != window_) return;
            const long long at = now_ns();
            // Everything the server holds so far lands in this one grab.
            XDamageSubtract(display_, damage_, None, None);
            XImage* image = grabber_.grab(window_);
            if (image == nullptr) return;
            const Frame frame = judge(image);
            if (!keep_.empty()) write_ppm(image, keep_ + "/" + std::to_string(at) + ".ppm");
            emit("{\"t\":\"frame\",\"ns\":" + std::to_string(at) + ",\"edges\":" +
                 std::to_string(frame.edges) + ",\"changed\":" + std::to_string(frame.changed) + "}");
            return;
        }
        if (event.type == MapNotify && wanted_pid_ != 0 && window_ == 0) {
            const Window mapped = event.xmap.window;
            if (pid_of(mapped) == wanted_pid_) watch(mapped);
        }
    }

    void look_for_existing() {
        if (wanted_pid_ == 0 || window_ != 0) return;
        Window root_return = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count) == 0)
            return;
        for (unsigned i = 0; i < count && window_ == 0; ++i) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display_, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable && pid_of(children[i]) == wanted_pid_)
                watch(children[i]);
        }
        if (children != nullptr) XFree(children);
    }

private:
    long pid_of(Window window) {
        const Atom property = XInternAtom(display_, "_NET_WM_PID", False);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        x_errors = 0;
        long pid = 0;
        if (XGetWindowProperty(display_, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &after, &data) == Success &&
            data != nullptr && items == 1 && format == 32) {
            pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        }
        if (data != nullptr) XFree(data);
        return pid;
    }

    Frame judge(const XImage* image) const {
        Frame frame;
        const int left = std::max(0, region_.x);
        const int top = std::max(0, region_.y);
        const int right = std::min(image->width, region_.x + region_.width);
        const int bottom = std::min(image->height, region_.y + region_.height);
        const bool armed =
            !baseline_.empty() && baseline_width_ == image->width && baseline_height_ == image->height;
        if (armed) frame.changed = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                const std::uint32_t here = pixel(image, x, y);
                if (x + 1 < right && channel_gap(here, pixel(image, x + 1, y)) > kEdgeGap) ++frame.edges;
                if (armed) {
                    std::uint32_t before = 0;
                    std::memcpy(&before,
                                baseline_.data() + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line +
                                    static_cast<std::ptrdiff_t>(x) * 4,
                                4);
                    if (channel_gap(here, before) > kChangeGap) ++frame.changed;
                }
            }
        }
        return frame;
    }

    static void write_ppm(const XImage* image, const std::string& file) {
        std::FILE* out = std::fopen(file.c_str(), "wb");
        if (out == nullptr) return;
        std::fprintf(out, "P6\n%d %d\n255\n", image->width, image->height);
        std::vector<unsigned char> row(static_cast<std::size_t>(image->width) * 3);
        for (int y = 0; y < image->height; ++y) {
            for (int x = 0; x < image->width; ++x) {
                const std::uint32_t value = pixel(image, x, y);
                row[static_cast<std::size_t>(x) * 3] = static_cast<unsigned char>((value >> 16) & 0xffU);
                row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<unsigned char>((value >> 8) & 0xffU);
                row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<unsigned char>(value & 0xffU);
            }
            std::fwrite(row.data(), 1, row.size(), out);
        }
        std::fclose(out);
    }

    Display* display_;
    int damage_event_;
    std::string keep_;
    Grabber grabber_;
    Window window_ = 0;
    Damage damage_ = 0;
    long wanted_pid_ = 0;
    Area region_;
    std::vector<char> baseline_;
    int baseline_width_ = 0;
    int baseline_height_ = 0;
};

void press(Display* display, const std::string& keys) {
    std::vector<KeyCode> codes;
    std::stringstream parts(keys);
    std::string name;
    while (std::getline(parts, name, '+')) {
        if (name == "ctrl") name = "Control_L";
        if (name == "shift") name = "Shift_L";
        if (name == "alt") name = "Alt_L";
        const KeySym symbol = XStringToKeysym(name.c_str());
        const KeyCode code = symbol != NoSymbol ? XKeysymToKeycode(display, symbol) : 0;
        if (code == 0) {
            emit(R"({"t":"error","what":"no key for )" + name + "\"}");
            return;
        }
        codes.push_back(code);
    }
    const long long at = now_ns();
    for (const KeyCode code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        XTestFakeKeyEvent(display, *code, False, CurrentTime);
    XFlush(display);
    emit("{\"t\":\"key\",\"ns\":" + std::to_string(at) + "}");
}

}  // namespace

int main() {
    const DisplayPtr owner(XOpenDisplay(nullptr));
    Display* display = owner.get();
    if (display == nullptr) {
        std::cerr << "vorntext_pixel_clock: cannot open the display\n";
        return 1;
    }
    XSetErrorHandler(count_error);
    int damage_event = 0;
    int damage_error = 0;
    int ignored = 0;
    if (XDamageQueryExtension(display, &damage_event, &damage_error) == 0 ||
        XShmQueryExtension(display) == 0 ||
        XTestQueryExtension(display, &ignored, &ignored, &ignored, &ignored) == 0) {
        std::cerr << "vorntext_pixel_clock: the X server lacks Damage, MIT-SHM or XTEST\n";
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    Clock clock(display, damage_event);

    std::string pending;
    std::array<pollfd, 2> fds{pollfd{ConnectionNumber(display), POLLIN, 0}, pollfd{STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event{};
            XNextEvent(display, &event);
            clock.handle(event);
        }
        if (poll(fds.data(), fds.size(), 100) < 0) continue;
        if ((fds[1].revents & (POLLIN | POLLHUP)) == 0) continue;
        std::array<char, 4096> chunk{};
        const ssize_t got = read(STDIN_FILENO, chunk.data(), chunk.size());
        if (got <= 0) return 0;
        pending.append(chunk.data(), static_cast<std::size_t>(got));
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            std::stringstream line(pending.substr(0, end));
            pending.erase(0, end + 1);
            std::string command;
            line >> command;
            if (command == "quit") return 0;
            if (command == "pid") {
                long pid = 0;
                line >> pid;
                clock.wait_for_pid(pid);
                clock.look_for_existing();
            } else if (command == "window") {
                std::string id;
                line >> id;
                clock.watch(static_cast<Window>(std::stoul(id, nullptr, 0)));
            } else if (command == "region") {
                Area region;
                line >> region.x >> region.y >> region.width >> region.height;
                clock.set_region(region);
            } else if (command == "keep") {
                std::string folder;
                line >> folder;
                clock.keep_frames(folder);
            } else if (command == "arm") {
                clock.arm();
            } else if (command == "key") {
                std::string keys;
                line >> keys;
                press(display, keys);
            } else if (!command.empty()) {
                emit(R"({"t":"error","what":"unknown command"})");
            }
        }
    }
}
