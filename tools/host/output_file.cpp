// Whole-or-absent outputs and the input checks of the host.
#include "tools/host/output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kBufferBytes = size_t(64) << 10;

// An error of 0 gives an empty suffix, so callers can append the result without checking whether a
// system error lies behind the failure.
std::string Reason(int error) { return error != 0 ? std::string(" (") + std::strerror(error) + ")" : ""; }

// A name for a temporary file beside `target`: ".NAME.XXXXXXXXXXXX" in its folder.
std::string TempNameBeside(const std::string& target) {
    // The folder part keeps its slash, so "out/a.png" gives "out/.a.png." plus the tag, and a bare
    // "a.png" gives ".a.png." plus the tag in the current folder. Staying in the target's folder
    // is what lets Commit use rename, which cannot cross file systems.
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    uint64_t r = 0;
    if (getrandom(&r, sizeof r, 0) != sizeof r) r = uint64_t(getpid()) << 32 ^ uint64_t(std::rand());
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string tag;
    // Twelve base-36 digits fit in 64 bits (36^12 is about 4.7e18), so the divisions do not run
    // out of value before the last digit.
    for (int i = 0; i < 12; ++i, r /= 36) tag += kDigits[r % 36];
    return dir + "." + name + "." + tag;
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& path, std::string* error) {
    // Reopening drops an output that was not committed, along with its temporary file.
    Discard();
    path_ = path;
    failed_ = false;
    errno_ = 0;
    buffer_.clear();
    buffer_.reserve(kBufferBytes);
    if (path == "-") {
        fd_ = STDOUT_FILENO;
        return true;
    }
    // A link is followed: the file it names is the one replaced.
    std::string target = path;
    struct stat st{};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char real[PATH_MAX];
        if (realpath(path.c_str(), real) != nullptr) target = real;
    }
    bool exists = stat(target.c_str(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode)) {
            *error = "cannot create " + path + " (it is a directory)";
            return false;
        }
        // Opened without O_CREAT or O_TRUNC, and temp_ stays empty, so Commit only flushes and
        // closes.
        if (!S_ISREG(st.st_mode)) {
            fd_ = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (fd_ < 0) {
                *error = "cannot create " + path + Reason(errno);
                return false;
            }
            return true;
        }
    }
    // O_EXCL makes open fail with EEXIST when the name is taken, and only that error is worth
    // another random name. Any other would recur, so it ends the loop.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = TempNameBeside(target);
        fd_ = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd_ >= 0) {
            // A file replaced keeps its permissions.
            if (exists) fchmod(fd_, st.st_mode & 07777);
            temp_ = temp;
            target_ = target;
            return true;
        }
        if (errno != EEXIST) break;
    }
    // A file that may be written in a folder that may not: written in
    // place, as nothing can be created beside it.
    const int why = errno;
    if (exists && (why == EACCES || why == EPERM || why == EROFS)) {
        fd_ = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
        if (fd_ >= 0) return true;
    }
    *error = "cannot create " + path + Reason(why);
    return false;
}

// Write may accept only part of the data, so the loop advances until nothing is left. An
// interrupted call is repeated, and a return of 0 is recorded as EIO because errno then says
// nothing. The first failure sets failed_, which stops this and later calls from writing.
bool OutputFile::WriteOut(const char* data, size_t bytes) {
    while (bytes > 0 && !failed_) {
        const ssize_t n = write(fd_, data, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            errno_ = n < 0 ? errno : EIO;
            break;
        }
        data += n;
        bytes -= size_t(n);
    }
    return !failed_;
}

bool OutputFile::Write(const void* data, size_t bytes) {
    if (fd_ < 0 || failed_) return false;
    const char* p = static_cast<const char*>(data);
    // Earlier bytes must go out first to keep the order. With 60000 bytes buffered, another 10000
    // would pass 65536, so the buffer is flushed and the 10000 are then stored. A block of 65536
    // or more skips the buffer, which is empty by then.
    if (buffer_.size() + bytes > kBufferBytes && !Flush()) return false;
    if (bytes >= kBufferBytes) return WriteOut(p, bytes);
    buffer_.insert(buffer_.end(), p, p + bytes);
    return true;
}

bool OutputFile::Flush() {
    if (fd_ < 0) return false;
    const bool ok = WriteOut(buffer_.data(), buffer_.size());
    // Emptied even after a failure: failed_ sticks, so these bytes would not be tried again.
    buffer_.clear();
    return ok;
}

bool OutputFile::Commit(std::string* error) {
    if (fd_ < 0) {
        *error = "cannot write " + path_;
        return false;
    }
    bool ok = Flush();
    if (fd_ != STDOUT_FILENO) {
        // Close can report a write error that was delayed until now, so it counts as a failure,
        // but an earlier error keeps its place in errno_.
        if (close(fd_) != 0 && ok) {
            ok = false;
            errno_ = errno;
        }
        // Cleared whatever close returned, so that Discard does not close the same descriptor
        // number again.
        fd_ = -1;
        if (ok && !temp_.empty()) {
            if (rename(temp_.c_str(), target_.c_str()) != 0) {
                ok = false;
                errno_ = errno;
            } else {
                // The name now belongs to the target. Forgetting it keeps Discard and the
                // destructor from trying to unlink it.
                temp_.clear();
            }
        }
    } else {
        // Standard output is only let go of, not closed, since the rest of the process shares it;
        // main closes it at the end.
        fd_ = -1;
    }
    if (!ok) {
        *error = "cannot write " + (path_ == "-" ? std::string("to standard output") : path_) + Reason(errno_);
        Discard();
    }
    return ok;
}

void OutputFile::Discard() {
    if (fd_ >= 0 && fd_ != STDOUT_FILENO) close(fd_);
    fd_ = -1;
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
    buffer_.clear();
}

bool WriteOutputFile(const std::string& path, const void* data, size_t bytes, std::string* error) {
    OutputFile out;
    if (!out.Open(path, error)) return false;
    // The result can be ignored because a failure sticks and Commit reports it.
    out.Write(data, bytes);
    return out.Commit(error);
}

std::string RefuseDirectoryInput(const std::string& path) {
    struct stat st{};
    if (path != "-" && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path + " is a directory";
    return "";
}

bool ReadInputFile(const std::string& path, size_t limit, std::vector<uint8_t>* bytes, std::string* error) {
    bytes->clear();
    *error = RefuseDirectoryInput(path);
    if (!error->empty()) return false;
    const bool standardInput = path == "-";
    const std::string name = standardInput ? std::string("standard input") : path;
    const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = "cannot read " + path + Reason(errno);
        return false;
    }
    struct stat st{};
    bool ok = true;
    // Checked again on the open descriptor, because a directory redirected to standard input has
    // no path to test and a path may change after the first check.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        *error = name + " is a directory";
        ok = false;
    } else if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > limit) {
        ok = false;
    } else if (S_ISREG(st.st_mode)) {
        bytes->reserve(size_t(st.st_size));
    }
    constexpr size_t kStep = size_t(1) << 16;
    while (ok) {
        const size_t have = bytes->size();
        // Grows by one step for read to fill, then shrinks to what arrived. The limit is tested
        // after each read, so memory use passes it by at most about one step: with a limit of
        // 100000, two full reads give 131072 bytes and the input is refused. Exactly 100000 bytes
        // pass.
        bytes->resize(have + kStep);
        const ssize_t n = read(fd, bytes->data() + have, kStep);
        if (n < 0 && errno == EINTR) {
            bytes->resize(have);
            continue;
        }
        bytes->resize(have + size_t(n > 0 ? n : 0));
        if (n < 0) {
            *error = "cannot read " + name + Reason(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (bytes->size() > limit) {
            ok = false;
        }
    }
    if (!ok && error->empty()) *error = name + " holds more than " + std::to_string(limit) + " bytes";
    if (!standardInput) close(fd);
    // A refused input leaves no partial data with the caller.
    if (!ok) bytes->clear();
    return ok;
}
