/*
 * Carries out the page's requests to list a folder, write a file or ask whether one exists,
 * answering each through the call's reply. Each command checks the path text, has the folder
 * opened, judges what was opened against the scope or the files chosen in the save dialog, and
 * then works relative to that same descriptor. Because the judged folder stays open, a path that
 * changes in between cannot lead the work elsewhere. Writing goes through a temporary file in the
 * target's folder, which is renamed into place as the last step.
 */
#include "runtime/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "runtime/bridge.h"
#include "runtime/default_folder.h"
#include "runtime/permission_authority.h"

namespace vorntext::runtime {
namespace {

// The value of one hexadecimal digit in either case, or -1 for another character, which the
// decoder takes as a broken sequence.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string in_quotes(std::string_view path) { return "\"" + std::string(path) + "\""; }

Error read_failure(std::string_view path, std::string_view reason) {
    return make_error("Failed to read folder " + in_quotes(path) + ": " + std::string(reason));
}

Error write_failure(std::string_view path, std::string_view reason) {
    return make_error("Failed to write " + in_quotes(path) + ": " + std::string(reason));
}

// Why the folder at `path` did not open: what stands in its place, or else, as it is a folder,
// that the system keeps it from this program.
std::string open_failure(const std::string& path, const std::string& failure) {
    if (auto problem = folder_problem(path)) return *problem;
    return std::string(FOLDER_UNREADABLE) + " (" + failure + ")";
}

bool admitted_by_scope(const CommandCall& call, std::string_view path) {
    return scope_admits(call.scope_allow, call.scope_deny, ScopeKind::path_glob, path);
}

// Closing the stream also closes the descriptor that fdopendir() took over, so a listing that ends
// early leaks neither.
struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// A name beside the target that no other writer picks.
std::string temporary_name() {
    std::array<char, 32> name{};
    // The name takes 10 + 8 + 8 + 4 = 30 characters, which fits the 32 bytes with its closing NUL.
    std::snprintf(name.data(), name.size(), ".vorntext-%08x%08x.tmp", g_random_int(), g_random_int());
    return name.data();
}

// write() may take only part of the bytes, so the loop goes on from what was taken. An empty body
// skips the loop and is still synced.
Status write_all(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        // A signal that interrupts the call before any byte was taken is no failure; the same
        // bytes are tried again.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return make_error(error_text(errno));
        written += static_cast<std::size_t>(count);
    }
    // The data must reach the disk before the caller renames the file, or a crash could leave the
    // new name on incomplete content.
    if (::fsync(fd) != 0) return make_error(error_text(errno));
    return ok_status();
}

}  // namespace

Result<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: in "%4" the test 0 + 2 < 2 fails and gives -1,
        // while "%41" passes with 2 < 3.
        const int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
        if (high < 0 || low < 0) return make_error("The path header is not percent-encoded text");
        // "%C3" gives 12 * 16 + 3 = 195. Bytes are put together one at a time, so a UTF-8
        // character sent as several sequences comes out whole.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // The check is certain to fail here, since the text holds a NUL; it is called for its error
    // text, which names the first control character.
    if (out.find('\0') != std::string::npos) return Error{check_path_text(out).error()};
    return out;
}

Result<std::string> write_target(const std::map<std::string, std::string>& headers) {
    const auto found = headers.find("path");
    if (found == headers.end()) return make_error("The header \"path\" with the file to write is missing");
    auto path = percent_decode(found->second);
    if (!path) return path;
    if (path->empty()) return make_error("The path to write is empty");
    // Decoding refuses only NUL, so the other control characters, such as a line break sent as
    // "%0A", are caught here.
    if (auto checked = check_path_text(*path); !checked) return Error{checked.error()};
    return path;
}

Result<Json> list_folder(const OpenedFolder& folder, std::string_view shown) {
    // The system may refuse to open the folder for reading, or only to read its entries.
    const auto unreadable = [shown](int error_number) {
        return read_failure(shown, error_number == EACCES || error_number == EPERM
                                       ? with_system_reason(FOLDER_UNREADABLE, error_number)
                                       : error_text(error_number));
    };
    // The folder was opened with O_PATH, which does not allow reading its entries. Opening "."
    // relative to it gives a readable descriptor of the same folder without resolving the path
    // again.
    FileDescriptor readable(::openat(folder.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readable) return unreadable(errno);
    DirPtr dir(::fdopendir(readable.get()));
    if (!dir) return unreadable(errno);
    // Must follow the successful fdopendir(): earlier, a failure would leak the descriptor; left
    // out, it would be closed twice.
    static_cast<void>(readable.release());  // the DIR owns it now
    Json listing = Json::array();
    for (;;) {
        // readdir() returns null both at the end and on an error, and leaves errno alone at the
        // end. Clearing it before each call tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) return unreadable(errno);
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat status {};
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;  // gone since it was listed
            return read_failure(shown, error_text(errno));
        }
        listing.push_back(Json{{"name", std::string(name)},
                               {"isDirectory", S_ISDIR(status.st_mode)},
                               {"isFile", S_ISREG(status.st_mode)},
                               {"isSymlink", S_ISLNK(status.st_mode)}});
    }
    return listing;
}

Result<Json> read_folder(const std::string& path) {
    auto folder = open_real_folder(path);
    if (!folder) return read_failure(path, open_failure(path, folder.error()));
    return list_folder(*folder, path);
}

Status write_into_folder(const FileInFolder& file, const std::vector<std::uint8_t>& bytes) {
    const int folder = file.folder.fd.get();
    const char* name = file.name.c_str();
    const std::string shown = file.canonical();
    struct stat status {};
    // This look comes first only to give a clear refusal. When nothing stands there yet, the call
    // fails and writing goes on.
    if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(status.st_mode)) return write_failure(shown, "it is a symbolic link");
        if (S_ISDIR(status.st_mode)) return write_failure(shown, "it is a folder");
    }
    std::string temporary;
    FileDescriptor out;
    // O_EXCL makes the open fail if the name is taken, so no existing file is overwritten. Only
    // that clash leads to another name, up to eight times; other errors end the write at once.
    for (int attempt = 0; attempt < 8 && !out; ++attempt) {
        temporary = temporary_name();
        out = FileDescriptor(
            ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!out && errno != EEXIST) return write_failure(shown, error_text(errno));
    }
    if (!out) return write_failure(shown, "no temporary file could be made beside it");
    Status written = write_all(out.get(), bytes);
    // close() can report a delayed write error, so it is checked before the rename. The descriptor
    // is released first, so that the destructor does not close it again.
    if (written && ::close(out.release()) != 0) written = make_error(error_text(errno));
    // Both names are relative to the same open folder, so the replacement is one step within one
    // file system. A link put there since the look above would itself be replaced, not followed.
    if (written && ::renameat(folder, temporary.c_str(), folder, name) != 0)
        written = make_error(error_text(errno));
    // Any failure after the temporary file was made ends here, so that it does not stay behind
    // beside the target.
    if (!written) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return write_failure(shown, written.error());
    }
    return ok_status();
}

Status write_file_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    auto file = open_file_folder(path);
    if (!file) return write_failure(path, file.error());
    return write_into_folder(*file, bytes);
}

Plugin make_fs_plugin(const std::shared_ptr<const SaveChoices>& choices,
                      std::shared_ptr<DownloadPermit> permit) {
    Plugin plugin;
    plugin.name = "fs";
    plugin.commands["read_dir"] = [](CommandCall& call) {
        auto asked = string_arg(call.invocation, "path");
        if (!asked) return call.reply->reject(asked.error());
        if (auto checked = check_path_text(*asked); !checked) return call.reply->reject(checked.error());
        // The default download folder is listed as the real folder it stands for, made when missing.
        const std::string path = resolve_download_text(*asked);
        const std::string refused = "Not allowed to read " + in_quotes(path);
        // The text is judged before anything is created or opened, so a path outside the scope
        // cannot cause a folder to be made.
        if (!admitted_by_scope(call, path)) return call.reply->reject(refused);
        // The two differ only when the asked text was resolved to another one; a folder named as
        // it stands is not created.
        if (path != *asked) {
            if (auto made = make_folder(path); !made)
                return call.reply->reject(read_failure(path, made.error()).message);
        }
        auto folder = open_real_folder(path);
        if (!folder)
            return call.reply->reject(read_failure(path, open_failure(path, folder.error())).message);
        // A link inside the scope may lead out of it, so the real path of the opened folder must
        // be admitted too.
        if (!admitted_by_scope(call, folder->real_path)) return call.reply->reject(refused);
        auto listing = list_folder(*folder, path);
        if (!listing) return call.reply->reject(listing.error());
        call.reply->resolve(std::move(*listing));
    };
    plugin.commands["write_text_file"] = [choices, permit = std::move(permit)](CommandCall& call) {
        auto path = write_target(call.invocation.headers);
        if (!path) return call.reply->reject(path.error());
        auto file = choices->open(*path);
        if (!file) {
            return call.reply->reject("Not allowed to write " + in_quotes(*path) +
                                      ": only a file chosen in the save dialog is written");
        }
        auto written = write_into_folder(*file, call.invocation.body);
        if (!written) return call.reply->reject(written.error());
        // Spent only after the rename succeeded, so a failed write leaves the permit as it was.
        if (permit) permit->spend();
        call.reply->resolve(nullptr);
    };
    plugin.commands["exists"] = [choices](CommandCall& call) {
        auto path = string_arg(call.invocation, "path");
        if (!path) return call.reply->reject(path.error());
        if (auto checked = check_path_text(*path); !checked) return call.reply->reject(checked.error());
        const std::string refused = "Not allowed to look at " + in_quotes(*path);
        auto file = open_file_folder(*path);
        // A folder that cannot be opened gets the same answer as a path outside the scope, so the
        // reply does not tell whether it exists.
        if (!file) return call.reply->reject(refused);
        // Both the given text and the real path must be in the scope; failing that, the file must
        // be one that the save choices hold.
        const bool in_scope = admitted_by_scope(call, *path) && admitted_by_scope(call, file->canonical());
        if (!in_scope && !choices->holds(*file)) return call.reply->reject(refused);
        struct stat status {};
        if (::fstatat(file->folder.fd.get(), file->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            return call.reply->resolve(true);
        }
        // Only a missing entry counts as "no". Other errors leave the question open and are
        // rejected.
        if (errno == ENOENT) return call.reply->resolve(false);
        call.reply->reject("Failed to look at " + in_quotes(*path) + ": " + error_text(errno));
    };
    return plugin;
}

}  // namespace vorntext::runtime
