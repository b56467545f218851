// The file and memory ends of the pump: model files and the clipboard's units.
#include "io/pump.h"

#include "support/bytes.h"
#include "text/envobj.h"
#include "win32/kernel_files.h"
#include "win32/kernel_save.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kPathType = "+//Quorvex//XSFORMAT Operating System Path Name//EN";
constexpr const char* kUnknownFormat = "Error - Unknown File Format";
// The longest token: a code, a count and 65 535 units.
constexpr size_t kLongestToken = 2 + 0xFFFF;

// A path kept as text encoded under the environment's path-name type (plain without it).
void KeepPath(XString& path, const char* text) {
    EnvObject* environment = EnvAcquireEnvironment();
    EnvObject* type = environment ? EnvFindService(environment, kPathType) : nullptr;
    const auto* format = type ? static_cast<const XSFormat*>(EnvPayload(type)) : nullptr;
    if (format)
        path.AssignText(format, text);
    else
        path = AppString(text);
    if (type) EnvRelease(type);
    if (environment) EnvRelease(environment);
}

int CopyPath(const XString& path, XString& text) {
    if (path.Length() == 0) return TokenEndpoint().GetPath(text);
    XString plain(path);
    plain.SetType(nullptr);
    text.Assign(plain);
    return 1;
}

} // namespace

// --- FileTokenSource ----------------------------------------------------------------------------

FileTokenSource::FileTokenSource(uint16_t capacity) : capacity_(capacity < 4 ? 4 : capacity) {
    buffer_.resize(capacity_);
}

FileTokenSource::~FileTokenSource() {
    Close();
}

void FileTokenSource::Close() {
    if (file_) fclose(file_);
    file_ = nullptr;
}

int FileTokenSource::GetPath(XString& text) {
    return CopyPath(path_, text);
}

int FileTokenSource::Open(const char* path) {
    Close();
    position_ = count_ = 0;
    bytesRead_ = 0;
    size_ = -1;
    readError_ = false;
    ended_ = false;
    KeepPath(path_, path);
    file_ = WinFopen(path, "rb");
    if (!file_) return 0;
    if (fseek(file_, 0, SEEK_END) == 0) size_ = ftell(file_);
    if (fseek(file_, 0, SEEK_SET) != 0 || !Fill()) {
        Close();
        return 0;
    }
    if (count_ == 0 || (buffer_[0] != kTokRootName && buffer_[0] != kTokBeginDefinition)) {
        Close();
        std::vector<uint16_t> message{kTokError};
        for (const char* c = kUnknownFormat; *c; ++c)
            message.push_back(static_cast<unsigned char>(*c));
        message.push_back(0);
        if (buffer_.size() < message.size()) buffer_.resize(message.size());
        std::copy(message.begin(), message.end(), buffer_.begin());
        position_ = 0;
        count_ = message.size();
        ended_ = true; // the message is the whole stream
    }
    return 1;
}

bool FileTokenSource::Fill() {
    if (position_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + position_, (count_ - position_) * 2);
        count_ -= position_;
        position_ = 0;
    }
    if (!file_) return true;
    size_t wanted = (capacity_ - count_) * 2;
    // One buffer serves every read: a new one each time is memory not yet in the cache, and a
    // big model's reads would go through cold memory all along.
    if (bytes_.size() < wanted) bytes_.resize(wanted);
    size_t got = wanted ? fread(bytes_.data(), 1, wanted, file_) : 0;
    if (got < wanted && ferror(file_)) {
        readError_ = true;
        return false;
    }
    // An odd byte at the very end is no unit.
    support::ByteReader reader(bytes_.data(), got);
    while (reader.remaining() >= 2)
        buffer_[count_++] = reader.U16();
    bytesRead_ += got;
    if (got < wanted) Close();
    if (lookahead_ && count_ > position_) lookahead_->Ahead(buffer_.data() + position_, count_ - position_);
    return true;
}

int FileTokenSource::Next(TokenEvent& event) {
    if (event.code != kActRead) return TokenSource::Next(event);
    for (;;) {
        if (position_ == count_ && file_ && !Fill()) break;
        long used = TakeToken(buffer_.data() + position_, count_ - position_, event);
        if (used > 0) {
            position_ += static_cast<size_t>(used);
            if (event.code == kTokEnd) ended_ = true;
            return 1;
        }
        if (used < 0 || !file_) break;
        // The token is cut off by the end of the buffer: read on, with more room when the
        // buffer already starts at it (a token may be as long as its count allows).
        if (position_ == 0 && count_ == capacity_) {
            if (capacity_ >= kLongestToken) break;
            capacity_ = std::min(kLongestToken, capacity_ * 2);
            buffer_.resize(capacity_);
        }
        if (!Fill()) break;
    }
    // A file that stops before its end token (cut short, or damaged) is refused once as a read
    // error, so that a partial model is never taken for the whole; then the stream ends.
    if (!ended_) {
        ended_ = true;
        event.Consume();
        return 0;
    }
    return TokenSource::Next(event);
}

int FileTokenSource::Progress(int scale) {
    if (size_ <= 0) return -1;
    if (readError_) {
        readError_ = false;
        return scale;
    }
    long long consumed = static_cast<long long>(bytesRead_) - 2 * static_cast<long long>(count_ - position_);
    long long size = size_;
    if (consumed < 0) consumed = 0;
    if (consumed > size) consumed = size;
    while (consumed > 32000) {
        consumed /= 2;
        size /= 2;
    }
    if (size <= 0) return scale;
    return static_cast<int>((consumed * scale + size / 2) / size);
}

// --- FileTokenSink ------------------------------------------------------------------------------

namespace {
// Tokens are written in runs of about this many bytes (and at the end token).
constexpr size_t kSinkWriteBytes = 64 * 1024;
} // namespace

FileTokenSink::~FileTokenSink() {
    Finish(false);
}

int FileTokenSink::Open(const char* path) {
    Finish(false);
    written_ = false;
    KeepPath(path_, path);
    // Aside under a name of its own in the target's folder: two saves of one file never write
    // into each other, and the last rename wins whole.
    if (!path || !*path) return 0;
    save_ = std::make_unique<SaveAside>(path, "mbf");
    if (save_->Ready()) file_ = WinFopen(save_->TempName(), "wb");
    if (!file_) save_.reset();
    return file_ ? 1 : 0;
}

int FileTokenSink::GetPath(XString& text) {
    return CopyPath(path_, text);
}

bool FileTokenSink::WritePending() {
    bool ok = fwrite(bytes_.data(), 1, bytes_.size(), file_) == bytes_.size();
    bytes_.Clear();
    return ok;
}

int FileTokenSink::Finish(bool keep) {
    bytes_.Clear(); // what was not written by now goes with the aside
    if (!file_) return 1;
    bool ok = fflush(file_) == 0;
    ok = fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (keep && ok) ok = save_->Commit() != 0;
    save_.reset(); // an aside not put in place goes
    written_ = keep && ok;
    return ok ? 1 : 0;
}

int FileTokenSink::Put(TokenEvent& event) {
    if (!file_) return TokenSink::Put(event);
    units_.clear();
    bool ok = EncodeToken(event, units_);
    if (ok) {
        for (uint16_t u : units_)
            bytes_.U16(u);
    }
    bool end = event.code == kTokEnd;
    event.Consume();
    if (ok && (end || bytes_.size() >= kSinkWriteBytes)) ok = WritePending();
    if (!ok) {
        Finish(false);
        return 0;
    }
    if (end) return Finish(true);
    return 1;
}

// --- memory ends --------------------------------------------------------------------------------

void MemoryTokenSource::SetUnits(const uint16_t* units, size_t count) {
    units_.assign(units, units + count);
    position_ = 0;
}

int MemoryTokenSource::Next(TokenEvent& event) {
    if (event.code != kActRead) return TokenSource::Next(event);
    long used = TakeToken(units_.data() + position_, units_.size() - position_, event);
    if (used <= 0) return TokenSource::Next(event);
    position_ += static_cast<size_t>(used);
    return 1;
}

int MemoryTokenSource::Progress(int scale) {
    if (units_.empty()) return -1;
    size_t n = units_.size();
    long long share = (static_cast<long long>(n / 2) + static_cast<long long>(scale) * position_) / n;
    return share > scale ? scale : static_cast<int>(share);
}

namespace {
constexpr size_t kSinkStep = 2048;
constexpr size_t kSinkLimit = 30719;
} // namespace

MemoryTokenSink::MemoryTokenSink() {
    units_.reserve(kSinkStep);
    capacity_ = kSinkStep;
}

int MemoryTokenSink::Put(TokenEvent& event) {
    std::vector<uint16_t> token;
    bool ok = EncodeToken(event, token);
    event.Consume();
    if (!ok) return 0;
    // The pump ends a sink once more after the stream's own end: one end is kept.
    if (overflow_ || ended_) return 1;
    ended_ = token[0] == kTokEnd;
    while (capacity_ - units_.size() < token.size()) {
        if (capacity_ > kSinkLimit) {
            overflow_ = true;
            units_.clear();
            units_.shrink_to_fit();
            return 1;
        }
        capacity_ += kSinkStep;
    }
    units_.reserve(capacity_);
    units_.insert(units_.end(), token.begin(), token.end());
    return 1;
}

void MemoryTokenSink::CopyUnits(uint16_t* destination, size_t* count) const {
    size_t n = UnitCount();
    if (*count >= n && destination && n) std::memcpy(destination, units_.data(), n * 2);
    *count = n;
}
