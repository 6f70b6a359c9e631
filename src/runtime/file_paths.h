#pragma once
// Paths from the page judged as the system resolves them. A path's text is checked first (no NUL
// or other control character, which the system would cut or misread); its folder is opened as the
// system resolves it (symbolic links and ".." followed) and judged by the real path of what was
// opened; its final name is never followed. What a command judges is then exactly what it uses.

#include <string>
#include <string_view>
#include <utility>

#include "runtime/result.h"

namespace vorntext::runtime {

// An open file descriptor, closed when it goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    ~FileDescriptor();

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] int release() { return std::exchange(fd_, -1); }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Refuses a path holding NUL or another control character (U+0000 to U+001F, U+007F to U+009F),
// naming the first one.
[[nodiscard]] Status check_path_text(std::string_view path);

// A folder opened as the system resolves its path, with the real path of what was opened.
struct OpenedFolder {
    FileDescriptor fd;
    std::string real_path;  // absolute, no symbolic link, "." or ".." in it
};

[[nodiscard]] Result<OpenedFolder> open_real_folder(std::string_view path);

// An absolute file path split into its folder, opened as above, and its final name.
struct FileInFolder {
    OpenedFolder folder;
    std::string name;
    // The real folder and the name: the one text that says which file the path names.
    [[nodiscard]] std::string canonical() const;
};

// Fails for a path that is not absolute, ends in a separator, "." or "..", holds a control
// character, or whose folder cannot be opened.
[[nodiscard]] Result<FileInFolder> open_file_folder(std::string_view path);

// The system's text for an error number ("No such file or directory").
[[nodiscard]] std::string error_text(int number);

}  // namespace vorntext::runtime
