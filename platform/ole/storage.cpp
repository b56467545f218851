// Compound files over libgsf. Opening reads the whole file through libgsf's reader into a tree of
// storages and streams in memory; every object opened on it works on that tree; writing hands
// the tree to libgsf's writer in memory and replaces the file with the result. Element names are
// UTF-16 here and UTF-8 in libgsf.
#include "counted.h"
#include "olestr.h"

#include "detail/storefile.h"
#include "win32/ole.h"
#include "win32/ole_storage.h"
#include "win32/standin.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using standin_ole::Counted;

// The fixed first eight bytes of a compound file. Parse and StgIsStorageFile compare against them
// before anything else looks at the content.
constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// 512 * 2^20 = 536870912 bytes. It caps the file read by LoadDocument and the size a stream can
// reach through Write or SetSize, so stream lengths still fit the 32-bit counts of IStream.
constexpr size_t kFileLimit = 512u << 20;
constexpr size_t kNameLimit = 31; // UTF-16 units, as the directory entry holds them
// Counted from the root at 0: a storage at depth 64 is still read, while one at depth 65 makes
// ReadTree fail. This bounds the recursion on a file whose storages nest too deeply.
constexpr int kDepthLimit = 64;

struct Node {
    std::u16string name;
    bool storage = false;
    std::string bytes; // a stream's data
    // Shared because open Stream and Storage objects hold nodes too: a node taken out of this list
    // lives on until the last object opened on it is released.
    std::vector<std::shared_ptr<Node>> children;
    CLSID clsid{};
    // Held in memory only: neither ReadTree nor WriteTree carries these bits to or from the file.
    DWORD stateBits = 0;
    // Stream's constructor and destructor keep this count, clones included. OpenStream and Make
    // refuse a node while it is above zero.
    int openStreams = 0;
};
using NodePtr = std::shared_ptr<Node>;

// One open compound file: its tree and how it goes back to disk.
struct Document {
    std::string hostPath;
    bool writable = false;
    bool transacted = false;
    // Set by changes to the tree that belong in the file, and cleared by a successful
    // WriteDocument or by Revert. The destructor reads it to decide whether there is anything left
    // to write.
    bool dirty = false;
    // Makes the destructor unlink hostPath. It is set for scratch files and for
    // STGM_DELETEONRELEASE.
    bool deleteOnRelease = false;
    NodePtr root;
    ~Document();
};
using DocumentPtr = std::shared_ptr<Document>;

// The static's initializer runs once even when several threads arrive together, so Parse and
// Serialize can both call this without coordinating.
void StartGsf() {
    static bool started = [] {
        gsf_init();
        return true;
    }();
    (void)started;
}

// Text that is not valid UTF-8 makes GLib return null, and the result is then an empty string
// rather than an error. GLib allocates the buffer, so it is released with g_free, which accepts
// null.
std::u16string ToUtf16(const char* utf8) {
    std::u16string out;
    glong n = 0;
    gunichar2* units = g_utf8_to_utf16(utf8, -1, nullptr, &n, nullptr);
    if (units) out.assign(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(n));
    g_free(units);
    return out;
}

// The length is passed explicitly, so the conversion does not depend on a terminator. An unpaired
// surrogate makes it fail, which gives an empty string.
std::string ToUtf8(const std::u16string& name) {
    std::string out;
    gchar* text = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(name.data()),
                                  static_cast<glong>(name.size()), nullptr, nullptr, nullptr);
    if (text) out = text;
    g_free(text);
    return out;
}

// Names compare without regard to case.
std::string Folded(const std::u16string& name) {
    std::string utf8 = ToUtf8(name);
    gchar* folded = g_utf8_casefold(utf8.c_str(), -1);
    std::string out = folded ? folded : "";
    g_free(folded);
    return out;
}

// Accepts 1 to 31 UTF-16 units without the four reserved characters. Control characters pass,
// which matters because property set streams conventionally have names starting with U+0005. `out`
// may already be filled when the answer is false, so callers must go by the result.
bool ValidName(const OLECHAR* name, std::u16string& out) {
    if (!name) return false;
    size_t n = standin_ole::OleLength(name);
    if (n == 0 || n > kNameLimit) return false;
    out.assign(reinterpret_cast<const char16_t*>(name), n);
    return std::none_of(out.begin(), out.end(),
                        [](char16_t c) { return c == '/' || c == '\\' || c == ':' || c == '!'; });
}

// Linear search by folded name, so "Data" finds "DATA". It returns null when there is no match,
// and does not tell streams from storages; Find checks that afterwards.
NodePtr Child(const Node& parent, const std::u16string& name) {
    std::string want = Folded(name);
    for (const NodePtr& c : parent.children)
        if (Folded(c->name) == want) return c;
    return nullptr;
}

// The 16 bytes of a class id as the file holds them.
void ClsidToBytes(const CLSID& id, guint8 out[16]) {
    // The three integer fields are stored low byte first whatever the host's byte order: Data1
    // 0x00020906 becomes 06 09 02 00. Data4 is a byte array and is copied as it stands.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<guint8>(id.Data1 >> (8 * i));
    out[4] = static_cast<guint8>(id.Data2);
    out[5] = static_cast<guint8>(id.Data2 >> 8);
    out[6] = static_cast<guint8>(id.Data3);
    out[7] = static_cast<guint8>(id.Data3 >> 8);
    std::memcpy(out + 8, id.Data4, 8);
}

CLSID ClsidFromBytes(const guint8 in[16]) {
    CLSID id{};
    // The exact inverse of ClsidToBytes. The bytes are widened to DWORD before shifting, because a
    // byte of 0x80 or more shifted left by 24 would not fit a signed int.
    id.Data1 = static_cast<DWORD>(in[0]) | static_cast<DWORD>(in[1]) << 8 | static_cast<DWORD>(in[2]) << 16 |
               static_cast<DWORD>(in[3]) << 24;
    id.Data2 = static_cast<WORD>(in[4] | in[5] << 8);
    id.Data3 = static_cast<WORD>(in[6] | in[7] << 8);
    std::memcpy(id.Data4, in + 8, 8);
    return id;
}

// --- reading and writing through libgsf ----------------------------------------------------------

bool ReadTree(GsfInfile* in, Node& node, size_t fileSize, int depth) {
    if (depth > kDepthLimit) return false;
    guint8 clsid[16];
    // The type check comes first because the class id call belongs to libgsf's compound file
    // reader only. Without an id the node keeps the all-zero one it was created with.
    if (GSF_IS_INFILE_MSOLE(in) && gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(in), clsid))
        node.clsid = ClsidFromBytes(clsid);
    int count = gsf_infile_num_children(in);
    for (int i = 0; i < count; ++i) {
        const char* name = gsf_infile_name_by_index(in, i);
        GsfInput* child = gsf_infile_child_by_index(in, i);
        // A directory entry that cannot be named or opened fails the whole read instead of being
        // left out, since a later save would otherwise drop it from the file for good.
        if (!name || !child) {
            if (child) g_object_unref(child);
            return false;
        }
        auto c = std::make_shared<Node>();
        c->name = ToUtf16(name);
        bool ok = true;
        // libgsf's compound file reader hands out streams as infile objects too, so the type alone
        // does not tell them apart. A stream reports -1 children, while an empty storage reports 0
        // and stays a storage.
        if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
            c->storage = true;
            ok = ReadTree(GSF_INFILE(child), *c, fileSize, depth + 1);
        } else {
            gsf_off_t size = gsf_input_size(child);
            // A stream cannot hold more than the file does: a larger size is damage.
            ok = size >= 0 && static_cast<uint64_t>(size) <= fileSize;
            if (ok && size > 0) {
                // The buffer is sized only after the check above, so a damaged length cannot ask
                // for more memory than the file's own size. libgsf then reads straight into the
                // string.
                c->bytes.resize(static_cast<size_t>(size));
                const guint8* data = gsf_input_read(child, static_cast<size_t>(size),
                                                    reinterpret_cast<guint8*>(c->bytes.data()));
                ok = data != nullptr;
            }
        }
        // The child reference is dropped before `ok` is tested, so the failing path releases it as
        // well.
        g_object_unref(child);
        if (!ok) return false;
        node.children.push_back(std::move(c));
    }
    return true;
}

// Writes depth first: a child storage is filled by the recursive call and closed before its next
// sibling is created. The first failure stops the walk, and Serialize then discards the partial
// result.
bool WriteTree(GsfOutfile* out, const Node& node) {
    guint8 clsid[16];
    ClsidToBytes(node.clsid, clsid);
    if (GSF_IS_OUTFILE_MSOLE(out)) gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out), clsid);
    for (const NodePtr& c : node.children) {
        std::string name = ToUtf8(c->name);
        GsfOutput* child = gsf_outfile_new_child(out, name.c_str(), c->storage);
        if (!child) return false;
        bool ok = c->storage ? WriteTree(GSF_OUTFILE(child), *c)
                             : c->bytes.empty() ||
                                   gsf_output_write(child, c->bytes.size(),
                                                    reinterpret_cast<const guint8*>(c->bytes.data()));
        // The close stands on the left of && so that it runs even after a failed write. A failing
        // close also fails the save.
        ok = gsf_output_close(child) && ok;
        g_object_unref(child);
        if (!ok) return false;
    }
    return true;
}

// The whole compound file of a tree.
bool Serialize(const Node& root, std::string& bytes) {
    StartGsf();
    GsfOutput* memory = gsf_output_memory_new();
    GsfOutfile* out = gsf_outfile_msole_new(memory);
    bool ok = out && WriteTree(out, root);
    if (out) {
        // The outfile is closed before its bytes are fetched, because libgsf completes the
        // compound file's tables and directory on closing. The order with && again makes the close
        // run after a failed WriteTree.
        ok = gsf_output_close(GSF_OUTPUT(out)) && ok;
        g_object_unref(out);
    }
    if (!gsf_output_is_closed(memory)) ok = gsf_output_close(memory) && ok; // closing the file may close it
    if (ok) {
        const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory));
        gsf_off_t size = gsf_output_size(memory);
        // The bytes belong to the memory output, so they are copied out before the unref below
        // frees them.
        bytes.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    }
    g_object_unref(memory);
    return ok;
}

// Fills `root` from the bytes of a file. On failure `root` may hold part of the tree, which is why
// LoadDocument parses into a new node and adopts it only on success.
HRESULT Parse(const std::string& bytes, Node& root) {
    // The length is tested first so that a file shorter than eight bytes is never compared past
    // its end. COM reports a file that exists but is no compound file as STG_E_FILEALREADYEXISTS,
    // odd as that reads for an open.
    if (bytes.size() < sizeof kSignature || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0)
        return STG_E_FILEALREADYEXISTS;
    StartGsf();
    // FALSE tells libgsf not to free the buffer. It reads from `bytes` in place, so the string
    // must outlive both objects, which are released before this returns.
    GsfInput* input = gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()),
                                           static_cast<gsf_off_t>(bytes.size()), FALSE);
    GError* error = nullptr;
    GsfInfile* file = gsf_infile_msole_new(input, &error);
    if (error) g_error_free(error);
    bool ok = file && ReadTree(file, root, bytes.size(), 0);
    if (file) g_object_unref(file);
    g_object_unref(input);
    // ReadTree marks only the children it creates, so the root has to be marked as a storage here.
    root.storage = true;
    return ok ? S_OK : STG_E_DOCFILECORRUPT;
}

// Builds the complete file in memory before touching the disk, so a failed Serialize leaves the
// file as it was. `dirty` is cleared only after the write succeeded; after a failure the changes
// still count as unsaved.
HRESULT WriteDocument(Document& doc) {
    std::string bytes;
    if (!Serialize(*doc.root, bytes)) return STG_E_CANTSAVE;
    int err = 0;
    if (!standin::WriteFileAtomically(doc.hostPath, bytes, err))
        return err == ENOSPC                   ? STG_E_MEDIUMFULL
               : err == EACCES || err == EROFS ? STG_E_ACCESSDENIED
                                               : STG_E_WRITEFAULT;
    doc.dirty = false;
    return S_OK;
}

HRESULT LoadDocument(Document& doc) {
    std::string bytes;
    int err = 0;
    if (!standin::ReadWholeFile(doc.hostPath, bytes, err, kFileLimit)) {
        if (err == ENOENT || err == ENOTDIR) return STG_E_FILENOTFOUND;
        if (err == EACCES) return STG_E_ACCESSDENIED;
        if (err == EFBIG) return STG_E_INSUFFICIENTMEMORY;
        return STG_E_READFAULT;
    }
    auto root = std::make_shared<Node>();
    HRESULT hr = Parse(bytes, *root);
    if (FAILED(hr)) return hr;
    // Adopted only after a full parse, so a failed load leaves the document's root as it was.
    doc.root = root;
    return S_OK;
}

Document::~Document() {
    // This runs when the last Stream or Storage sharing the document is released. Direct mode
    // saves its pending changes here, while a transacted document drops whatever was not
    // committed. A destructor has no way to return the result of the write.
    if (writable && !transacted && dirty && root) WriteDocument(*this);
    // Comes after the save, because saving would otherwise create the file again.
    if (deleteOnRelease) ::unlink(hostPath.c_str());
}

// --- objects -------------------------------------------------------------------------------------

LPOLESTR TaskName(const std::u16string& name) {
    // Allocated with CoTaskMemAlloc because the receiver of a STATSTG frees the name with
    // CoTaskMemFree. The extra unit is for the terminator.
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
    if (!out) return nullptr;
    std::memcpy(out, name.data(), name.size() * sizeof(OLECHAR));
    out[name.size()] = 0;
    return out;
}

// The structure is reset before anything can fail, so pwcsName is null both when STATFLAG_NONAME
// leaves the name out and when its allocation fails. The size is given for streams only; storages
// report 0.
HRESULT FillStat(const Node& node, DWORD mode, STATSTG* st, DWORD flag) {
    if (!st) return STG_E_INVALIDPOINTER;
    *st = STATSTG{};
    if (!(flag & STATFLAG_NONAME)) {
        st->pwcsName = TaskName(node.name);
        if (!st->pwcsName) return STG_E_INSUFFICIENTMEMORY;
    }
    st->type = node.storage ? STGTY_STORAGE : STGTY_STREAM;
    st->cbSize.QuadPart = node.storage ? 0 : node.bytes.size();
    st->grfMode = mode;
    st->clsid = node.clsid;
    st->grfStateBits = node.stateBits;
    return S_OK;
}

bool Writes(DWORD mode) {
    // The low two bits are a number, not flags: 0 reads, 1 writes, 2 does both. Testing a single
    // bit would miss one of the two writing modes.
    return (mode & 3) == STGM_WRITE || (mode & 3) == STGM_READWRITE;
}

// A cursor over a node's bytes. The data is shared with the tree and with clones, so a write is
// visible to them at once; only the position belongs to the object.
class Stream final : public Counted<IStream> {
  public:
    Stream(DocumentPtr doc, NodePtr node, DWORD mode)
        : doc_(std::move(doc)), node_(std::move(node)), mode_(mode) {
        ++node_->openStreams;
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        return Expose(riid, ppv, {IID_IUnknown, IID_ISequentialStream, IID_IStream});
    }
    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        const std::string& bytes = node_->bytes;
        // Reading at or past the end gives 0 bytes and S_OK, and a read that crosses the end is
        // cut short: with 10 bytes, position 7 and cb 8, n is 3. The first test also keeps the
        // subtraction from wrapping below zero.
        ULONG n = position_ >= bytes.size()
                      ? 0
                      : static_cast<ULONG>(std::min<uint64_t>(cb, bytes.size() - position_));
        if (n) std::memcpy(pv, bytes.data() + position_, n);
        position_ += n;
        if (pcbRead) *pcbRead = n;
        return S_OK;
    }
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (pcbWritten) *pcbWritten = 0;
        if (!Writes(mode_)) return STG_E_ACCESSDENIED;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        if (position_ + cb > kFileLimit) return STG_E_MEDIUMFULL;
        std::string& bytes = node_->bytes;
        // Writing past the end fills the gap with zeros: 4 bytes held, position 6 and cb 3 grow
        // the data to 9, with bytes 4 and 5 zero.
        if (bytes.size() < position_ + cb) bytes.resize(static_cast<size_t>(position_ + cb), '\0');
        if (cb) std::memcpy(bytes.data() + position_, pv, cb);
        position_ += cb;
        doc_->dirty = true;
        if (pcbWritten) *pcbWritten = cb;
        return S_OK;
    }
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        // An unknown origin gives -1, which the next line refuses; the three real ones cannot be
        // negative.
        int64_t base = origin == STREAM_SEEK_SET   ? 0
                       : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(position_)
                       : origin == STREAM_SEEK_END ? static_cast<int64_t>(node_->bytes.size())
                                                   : -1;
        if (base < 0) return STG_E_INVALIDFUNCTION;
        int64_t at = base + move.QuadPart;
        if ((move.QuadPart < 0 && at > base) || at < 0) return STG_E_INVALIDFUNCTION;
        // A position beyond the end is allowed and does not grow the data: Read gives nothing
        // there, and a Write fills the gap.
        position_ = static_cast<uint64_t>(at);
        if (newPosition) newPosition->QuadPart = position_;
        return S_OK;
    }
    STDMETHODIMP SetSize(ULARGE_INTEGER size) override {
        if (!Writes(mode_)) return STG_E_ACCESSDENIED;
        if (size.QuadPart > kFileLimit) return STG_E_MEDIUMFULL;
        // Growth is filled with zeros. The position does not move, so after shrinking below it
        // Read returns 0 bytes until a Seek or a Write changes that.
        node_->bytes.resize(static_cast<size_t>(size.QuadPart), '\0');
        doc_->dirty = true;
        return S_OK;
    }
    STDMETHODIMP CopyTo(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                        ULARGE_INTEGER* pcbWritten) override {
        if (!to) return STG_E_INVALIDPOINTER;
        const std::string& bytes = node_->bytes;
        uint64_t n =
            position_ >= bytes.size() ? 0 : std::min<uint64_t>(cb.QuadPart, bytes.size() - position_);
        // The start is clamped because substr throws when it lies past the end. The piece is a
        // separate copy, so the target may be a stream on this same node, whose Write can
        // reallocate `bytes`.
        std::string chunk = bytes.substr(static_cast<size_t>(std::min<uint64_t>(position_, bytes.size())),
                                         static_cast<size_t>(n));
        // The position moves before the target is written to, so the bytes count as read even if
        // that write fails. The two counts are reported separately for that reason.
        position_ += n;
        ULONG written = 0;
        HRESULT hr = to->Write(chunk.data(), static_cast<ULONG>(chunk.size()), &written);
        if (pcbRead) pcbRead->QuadPart = n;
        if (pcbWritten) pcbWritten->QuadPart = written;
        return hr;
    }
    // A stream buffers nothing of its own: writes are already in the shared tree, and the document
    // alone decides when they reach the disk.
    STDMETHODIMP Commit(DWORD) override { return S_OK; }
    STDMETHODIMP Revert() override { return S_OK; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    STDMETHODIMP Stat(STATSTG* st, DWORD flag) override { return FillStat(*node_, mode_, st, flag); }
    STDMETHODIMP Clone(IStream** out) override {
        if (!out) return STG_E_INVALIDPOINTER;
        // The constructor counts the clone as one more open stream, so the node stays closed to
        // OpenStream until the original and all clones are released.
        auto* copy = new Stream(doc_, node_, mode_);
        copy->position_ = position_;
        *out = copy;
        return S_OK;
    }

  private:
    ~Stream() override { --node_->openStreams; }
    DocumentPtr doc_;
    NodePtr node_;
    DWORD mode_;
    uint64_t position_ = 0;
};

HRESULT FillElement(const NodePtr& node, STATSTG& out) {
    // Elements are listed with mode 0, since they are not opened by listing them. The default flag
    // asks for the name, which DropElement frees.
    return FillStat(*node, 0, &out, STATFLAG_DEFAULT);
}
void DropElement(STATSTG& st) {
    CoTaskMemFree(st.pwcsName);
}
using Enumerator = standin_ole::ListEnumerator<IEnumSTATSTG, NodePtr, STATSTG>;

class Storage final : public Counted<IStorage> {
  public:
    Storage(DocumentPtr doc, NodePtr node, DWORD mode, bool root)
        : doc_(std::move(doc)), node_(std::move(node)), mode_(mode), root_(root) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        return Expose(riid, ppv, {IID_IUnknown, IID_IStorage});
    }

    STDMETHODIMP CreateStream(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStream** out) override {
        NodePtr node;
        HRESULT hr = Make(name, mode, false, node);
        if (FAILED(hr)) return Null(out, hr);
        *out = new Stream(doc_, node, mode);
        return S_OK;
    }
    STDMETHODIMP OpenStream(const OLECHAR* name, void*, DWORD mode, DWORD, IStream** out) override {
        NodePtr node;
        HRESULT hr = Find(name, mode, false, node);
        if (FAILED(hr)) return Null(out, hr);
        // placeholder
        if (node->openStreams) return Null(out, STG_E_ACCESSDENIED); // each stream is opened exclusively
        *out = new Stream(doc_, node, mode);
        return S_OK;
    }
    STDMETHODIMP CreateStorage(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStorage** out) override {
        NodePtr node;
        HRESULT hr = Make(name, mode, true, node);
        if (FAILED(hr)) return Null(out, hr);
        *out = new Storage(doc_, node, mode, false);
        return S_OK;
    }
    STDMETHODIMP OpenStorage(const OLECHAR* name, IStorage*, DWORD mode, SNB, DWORD,
                             IStorage** out) override {
        NodePtr node;
        HRESULT hr = Find(name, mode, true, node);
        if (FAILED(hr)) return Null(out, hr);
        *out = new Storage(doc_, node, mode, false);
        return S_OK;
    }
    STDMETHODIMP CopyTo(DWORD, const IID*, SNB, IStorage*) override { return STG_E_UNIMPLEMENTEDFUNCTION; }
    STDMETHODIMP MoveElementTo(const OLECHAR*, IStorage*, const OLECHAR*, DWORD) override {
        return STG_E_UNIMPLEMENTEDFUNCTION;
    }
    STDMETHODIMP Commit(DWORD) override {
        if (!root_ || !doc_->writable) return S_OK; // a substorage commits into its parent: one tree
        // Writes the entire tree, including changes made through substorages and streams, in
        // direct as well as transacted mode.
        return WriteDocument(*doc_);
    }
    STDMETHODIMP Revert() override {
        if (!root_ || !doc_->transacted) return S_OK;
        if (!doc_->writable || !doc_->dirty) return S_OK;
        // `fresh` keeps writable and deleteOnRelease false, so its destructor neither writes nor
        // removes the file it shares a path with.
        Document fresh;
        fresh.hostPath = doc_->hostPath;
        HRESULT hr = LoadDocument(fresh);
        if (FAILED(hr)) return hr;
        // The root node is refilled instead of replaced, because this object and doc_->root both
        // point to it. Nothing is changed until the reload has succeeded.
        node_->children = fresh.root->children;
        node_->clsid = fresh.root->clsid;
        doc_->dirty = false;
        return S_OK;
    }
    STDMETHODIMP EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** out) override {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = new Enumerator(node_->children, IID_IEnumSTATSTG, FillElement, DropElement);
        return S_OK;
    }
    STDMETHODIMP DestroyElement(const OLECHAR* name) override {
        if (!Writes(mode_)) return STG_E_ACCESSDENIED;
        std::u16string n;
        if (!ValidName(name, n)) return STG_E_INVALIDNAME;
        std::string want = Folded(n);
        auto it = std::find_if(node_->children.begin(), node_->children.end(),
                               [&](const NodePtr& c) { return Folded(c->name) == want; });
        if (it == node_->children.end()) return STG_E_FILENOTFOUND;
        node_->children.erase(it);
        doc_->dirty = true;
        return S_OK;
    }
    STDMETHODIMP RenameElement(const OLECHAR* oldName, const OLECHAR* newName) override {
        if (!Writes(mode_)) return STG_E_ACCESSDENIED;
        std::u16string from, to;
        if (!ValidName(oldName, from) || !ValidName(newName, to)) return STG_E_INVALIDNAME;
        NodePtr node = Child(*node_, from);
        if (!node) return STG_E_FILENOTFOUND;
        // Finding the node itself under the new name is no conflict, which lets "data" be renamed
        // to "Data".
        if (NodePtr other = Child(*node_, to); other && other != node) return STG_E_FILEALREADYEXISTS;
        node->name = to;
        doc_->dirty = true;
        return S_OK;
    }
    STDMETHODIMP SetElementTimes(const OLECHAR*, const FILETIME*, const FILETIME*, const FILETIME*) override {
        return S_OK; // the file keeps no times of ours
    }
    STDMETHODIMP SetClass(REFCLSID clsid) override {
        if (!Writes(mode_)) return STG_E_ACCESSDENIED;
        node_->clsid = clsid;
        doc_->dirty = true;
        return S_OK;
    }
    STDMETHODIMP SetStateBits(DWORD bits, DWORD mask) override {
        if (!Writes(mode_)) return STG_E_ACCESSDENIED;
        // Only bits in the mask change: with old bits 1100, new bits 1010 and mask 0110, 1000 is
        // kept and 0010 is taken, giving 1010.
        node_->stateBits = (node_->stateBits & ~mask) | (bits & mask);
        return S_OK;
    }
    STDMETHODIMP Stat(STATSTG* st, DWORD flag) override { return FillStat(*node_, mode_, st, flag); }

  private:
    ~Storage() override = default;

    template <class T> static HRESULT Null(T** out, HRESULT hr) {
        if (out) *out = nullptr;
        return hr;
    }

    // Elements of a storage are opened exclusively; writing needs a writable parent.
    HRESULT CheckMode(DWORD mode) const {
        // The sharing field is compared as a whole and must be present: STGM_READWRITE |
        // STGM_SHARE_EXCLUSIVE (0x12) passes, plain STGM_READWRITE (0x02) does not.
        if ((mode & 0x70) != STGM_SHARE_EXCLUSIVE) return STG_E_INVALIDFLAG;
        if ((mode & 3) == 3) return STG_E_INVALIDFLAG;
        if (Writes(mode) && !Writes(mode_)) return STG_E_ACCESSDENIED;
        return S_OK;
    }

    HRESULT Find(const OLECHAR* name, DWORD mode, bool storage, NodePtr& node) {
        std::u16string n;
        if (!ValidName(name, n)) return STG_E_INVALIDNAME;
        if (HRESULT hr = CheckMode(mode); FAILED(hr)) return hr;
        node = Child(*node_, n);
        // An element of the other kind counts as not found, so OpenStream on a storage's name
        // fails like a missing name.
        if (!node || node->storage != storage) return STG_E_FILENOTFOUND;
        return S_OK;
    }

    // Shared by CreateStream and CreateStorage. All checks come before the first change, so a
    // refused call leaves the tree as it was. An existing element is replaced only with
    // STGM_CREATE, and the replacement may be of the other kind.
    HRESULT Make(const OLECHAR* name, DWORD mode, bool storage, NodePtr& node) {
        std::u16string n;
        if (!ValidName(name, n)) return STG_E_INVALIDNAME;
        if (HRESULT hr = CheckMode(mode); FAILED(hr)) return hr;
        if (!Writes(mode)) return STG_E_INVALIDFLAG;
        NodePtr old = Child(*node_, n);
        if (old && !(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
        if (old && old->openStreams) return STG_E_ACCESSDENIED;
        if (old) std::erase(node_->children, old);
        // A new node is made rather than the old one cleared, so the element starts with no data,
        // children or class id.
        node = std::make_shared<Node>();
        node->name = n;
        node->storage = storage;
        node_->children.push_back(node);
        doc_->dirty = true;
        return S_OK;
    }

    DocumentPtr doc_;
    NodePtr node_;
    DWORD mode_;
    bool root_;
};

std::string HostPathOf(const OLECHAR* name) {
    return standin::HostPath(standin_ole::OleToAnsi(name));
}

HRESULT CheckRootMode(DWORD mode) {
    if ((mode & 3) == 3) return STG_E_INVALIDFLAG;
    // These bits hold one value out of a list, not a set of flags, so each is compared whole: 0x40
    // is STGM_SHARE_DENY_NONE, while 0x50 matches nothing and is refused. Unlike elements, a root
    // may leave the field at 0.
    DWORD share = mode & 0x70;
    if (share != 0 && share != STGM_SHARE_DENY_NONE && share != STGM_SHARE_DENY_READ &&
        share != STGM_SHARE_DENY_WRITE && share != STGM_SHARE_EXCLUSIVE)
        return STG_E_INVALIDFLAG;
    return S_OK;
}

} // namespace

HRESULT StgIsStorageFile(const OLECHAR* pwcsName) {
    if (!pwcsName) return STG_E_INVALIDNAME;
    std::string path = HostPathOf(pwcsName);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == EACCES ? STG_E_ACCESSDENIED : STG_E_FILENOTFOUND;
    uint8_t head[sizeof kSignature];
    ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    // A file shorter than eight bytes gives a short read and so S_FALSE. Only the signature is
    // looked at: a damaged compound file still answers S_OK here and fails in StgOpenStorage.
    return n == static_cast<ssize_t>(sizeof head) && std::memcmp(head, kSignature, sizeof head) == 0
               ? S_OK
               : S_FALSE;
}

HRESULT StgOpenStorage(const OLECHAR* pwcsName, IStorage*, DWORD grfMode, SNB, DWORD, IStorage** ppstgOpen) {
    if (!ppstgOpen) return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (!pwcsName) return STG_E_INVALIDNAME;
    if (HRESULT hr = CheckRootMode(grfMode); FAILED(hr)) return hr;
    auto doc = std::make_shared<Document>();
    doc->hostPath = HostPathOf(pwcsName);
    HRESULT hr = LoadDocument(*doc);
    if (FAILED(hr)) return hr;
    // Set only after loading, from the access bits alone. Commit, Revert and the destructor go by
    // this flag, so a storage opened for reading does not write its file.
    doc->writable = Writes(grfMode);
    doc->transacted = (grfMode & STGM_TRANSACTED) != 0;
    *ppstgOpen = new Storage(doc, doc->root, grfMode, true);
    return S_OK;
}

HRESULT StgCreateDocfile(const OLECHAR* pwcsName, DWORD grfMode, DWORD, IStorage** ppstgOpen) {
    if (!ppstgOpen) return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (HRESULT hr = CheckRootMode(grfMode); FAILED(hr)) return hr;
    if (!Writes(grfMode)) return STG_E_INVALIDFLAG;
    auto doc = std::make_shared<Document>();
    if (pwcsName) {
        doc->hostPath = HostPathOf(pwcsName);
        struct stat st;
        // Without STGM_CREATE an existing file is refused before anything is written; with it, the
        // WriteDocument below replaces the file.
        if (::stat(doc->hostPath.c_str(), &st) == 0 && !(grfMode & STGM_CREATE))
            return STG_E_FILEALREADYEXISTS;
    } else {
        // A scratch file of its own, gone when the storage is released.
        static std::atomic<unsigned> serial{0};
        // The process id keeps processes sharing the data root apart, and the serial keeps
        // storages within one process apart: process 1234 makes stg-1234-1, then stg-1234-2.
        doc->hostPath =
            standin::DataRoot() + "/stg-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
        doc->deleteOnRelease = true;
    }
    if (grfMode & STGM_DELETEONRELEASE) doc->deleteOnRelease = true;
    doc->root = std::make_shared<Node>();
    doc->root->storage = true;
    doc->writable = true;
    doc->transacted = (grfMode & STGM_TRANSACTED) != 0;
    // Even a transacted document writes its empty form now, which gives Revert a file to load
    // before the first Commit.
    HRESULT hr = WriteDocument(*doc); // the file is there from now on
    if (FAILED(hr)) {
        doc->writable = false;
        // A failed creation must not remove anything: with STGM_CREATE, an earlier file may still
        // be at this path, and the destructor would unlink it.
        doc->deleteOnRelease = false;
        return hr;
    }
    *ppstgOpen = new Storage(doc, doc->root, grfMode, true);
    return S_OK;
}
