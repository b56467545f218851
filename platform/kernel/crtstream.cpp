// Text-mode streams of the C run-time as Windows has them: a line feed written becomes carriage
// return and line feed, a carriage return and line feed read become a line feed, and a Ctrl+Z
// read ends the text. The stream is a host FILE over our own functions (fopencookie) on the
// descriptor of a binary stream that it owns.
//
// The host FILE is unbuffered and the read-ahead is ours, so that ftell is the file position of
// the next character as on Windows, and fseek to it returns there.
#include "files_internal.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace standin {
namespace {

constexpr char kCtrlZ = 0x1A;

struct TextStream {
    FILE* binary = nullptr;
    int fd = -1;
    char raw[4096];
    size_t next = 0; // first raw byte not yet handed out
    size_t end = 0;  // one past the last raw byte read
};

// Reads more raw bytes behind what is left; the bytes left move to the front first.
ssize_t Refill(TextStream& s) {
    size_t left = s.end - s.next;
    std::memmove(s.raw, s.raw + s.next, left);
    s.next = 0;
    s.end = left;
    ssize_t n;
    do
        n = ::read(s.fd, s.raw + s.end, sizeof s.raw - s.end);
    while (n < 0 && errno == EINTR);
    if (n > 0) s.end += static_cast<size_t>(n);
    return n;
}

// Gives the read-ahead back to the file, so that the descriptor's position is the stream's.
bool DropReadAhead(TextStream& s) {
    if (s.next == s.end) return true;
    off_t back = static_cast<off_t>(s.end - s.next);
    s.next = s.end = 0;
    return ::lseek(s.fd, -back, SEEK_CUR) != -1;
}

ssize_t ReadText(void* cookie, char* buffer, size_t size) {
    auto& s = *static_cast<TextStream*>(cookie);
    size_t out = 0;
    while (out < size) {
        if (s.next == s.end) {
            ssize_t n = Refill(s);
            if (n < 0) return out ? static_cast<ssize_t>(out) : -1;
            if (n == 0) break;
        }
        char c = s.raw[s.next];
        if (c == kCtrlZ) break; // stays unread: every later read ends here too
        if (c == '\r') {
            if (s.next + 1 == s.end) {
                ssize_t n = Refill(s); // the byte after it decides
                if (n < 0) return out ? static_cast<ssize_t>(out) : -1;
            }
            if (s.next + 1 < s.end && s.raw[s.next + 1] == '\n') {
                ++s.next;
                c = '\n';
            }
        }
        ++s.next;
        buffer[out++] = c;
    }
    return static_cast<ssize_t>(out);
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

ssize_t WriteText(void* cookie, const char* buffer, size_t size) {
    auto& s = *static_cast<TextStream*>(cookie);
    if (!DropReadAhead(s)) return 0;
    size_t done = 0;
    while (done < size) {
        const void* found = std::memchr(buffer + done, '\n', size - done);
        size_t line = found ? static_cast<size_t>(static_cast<const char*>(found) - buffer) : size;
        if (!WriteAll(s.fd, buffer + done, line - done)) return static_cast<ssize_t>(done);
        done = line;
        if (done == size) break;
        if (!WriteAll(s.fd, "\r\n", 2)) return static_cast<ssize_t>(done);
        ++done;
    }
    return static_cast<ssize_t>(done);
}

int SeekText(void* cookie, off64_t* offset, int whence) {
    auto& s = *static_cast<TextStream*>(cookie);
    off_t here = ::lseek(s.fd, 0, SEEK_CUR);
    if (here == -1) return -1;
    here -= static_cast<off_t>(s.end - s.next);
    off_t target;
    switch (whence) {
    case SEEK_SET:
        target = *offset;
        break;
    case SEEK_CUR:
        target = here + *offset;
        break;
    case SEEK_END: {
        struct stat st;
        if (::fstat(s.fd, &st) != 0) return -1;
        target = st.st_size + *offset;
        break;
    }
    default:
        return -1;
    }
    if (target < 0) {
        errno = EINVAL;
        return -1;
    }
    if (whence == SEEK_CUR && *offset == 0) { // only asking where: keep the read-ahead
        *offset = here;
        return 0;
    }
    s.next = s.end = 0;
    if (::lseek(s.fd, target, SEEK_SET) == -1) return -1;
    *offset = target;
    return 0;
}

int CloseText(void* cookie) {
    auto* s = static_cast<TextStream*>(cookie);
    int result = std::fclose(s->binary);
    delete s;
    return result == 0 ? 0 : EOF;
}

} // namespace

FILE* OpenTextStream(FILE* binary, const char* hostMode) {
    if (!binary) return nullptr;
    auto* s = new (std::nothrow) TextStream;
    if (!s) {
        std::fclose(binary);
        errno = ENOMEM;
        return nullptr;
    }
    s->binary = binary;
    s->fd = fileno(binary);
    FILE* text = fopencookie(s, hostMode, cookie_io_functions_t{ReadText, WriteText, SeekText, CloseText});
    if (!text) {
        std::fclose(binary);
        delete s;
        return nullptr;
    }
    std::setvbuf(text, nullptr, _IONBF, 0);
    return text;
}

} // namespace standin
