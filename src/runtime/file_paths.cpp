/*
 * Turns path text into an open folder and a final name, so that callers can act through a
 * descriptor instead of resolving the folder a second time. A file path first passes the
 * control-character check, is then cut at its last slash, and its folder part is opened and named
 * by its real path. Failures come back as error results, and on success the descriptor is moved
 * into the result, which then owns it.
 */
#include "runtime/file_paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace vorntext::runtime {
namespace {

std::string code_point_text(unsigned code) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "U+%04X", code);
    return text.data();
}

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

std::string error_text(int number) { return std::generic_category().message(number); }

Status check_path_text(std::string_view path) {
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        // 0x100 stands for "none found": it lies above each code tested for, and 0 could not
        // serve, as NUL is itself a control character.
        unsigned control = 0x100;
        if (byte < 0x20 || byte == 0x7f) {
            control = byte;
        } else if (byte == 0xc2 && i + 1 < path.size()) {
            // U+0080 to U+009F in UTF-8
            const auto next = static_cast<unsigned char>(path[i + 1]);
            if (next >= 0x80 && next <= 0x9f) control = next;
        }
        if (control != 0x100) {
            return make_error("The path holds a control character (" + code_point_text(control) +
                              "), so it is not used");
        }
    }
    return ok_status();
}

Result<OpenedFolder> open_real_folder(std::string_view path) {
    if (auto checked = check_path_text(path); !checked) return Error{checked.error()};
    // open() needs a text ending in NUL, which a view does not promise; an empty path means the
    // current folder.
    const std::string text(path.empty() ? "." : path);
    // O_PATH: a folder that may be written into but not listed opens too.
    FileDescriptor fd(::open(text.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return make_error(error_text(errno));
    // The system's own name for what it opened: every link and ".." on the way already taken.
    const std::string link = "/proc/self/fd/" + std::to_string(fd.get());
    std::string real(4096, '\0');
    const ssize_t length = ::readlink(link.c_str(), real.data(), real.size());
    if (length < 0) return make_error(error_text(errno));
    // readlink() cuts a longer text without reporting an error, so a completely filled buffer
    // counts as cut.
    if (static_cast<std::size_t>(length) >= real.size() || real.front() != '/') {
        return make_error("The folder's real path cannot be told");
    }
    real.resize(static_cast<std::size_t>(length));
    return OpenedFolder{std::move(fd), std::move(real)};
}

std::string FileInFolder::canonical() const {
    // The root already ends in a slash; joining it like other folders would give "//name".
    return folder.real_path == "/" ? "/" + name : folder.real_path + "/" + name;
}

Result<FileInFolder> open_file_folder(std::string_view path) {
    if (auto checked = check_path_text(path); !checked) return Error{checked.error()};
    if (path.empty() || path.front() != '/') return make_error("The path is not absolute");
    const auto slash = path.rfind('/');
    std::string name(path.substr(slash + 1));
    if (name.empty() || name == "." || name == "..") return make_error("The path does not name a file");
    // "/a.txt" has its slash at 0 and yields "/", where the plain cut would leave an empty text,
    // which opens the current folder; "/x/a.txt" yields "/x".
    const std::string_view folder_text = slash == 0 ? std::string_view("/") : path.substr(0, slash);
    auto folder = open_real_folder(folder_text);
    if (!folder) return Error{folder.error()};
    return FileInFolder{std::move(folder.value()), std::move(name)};
}

}  // namespace vorntext::runtime
