// The hives: one store file each under <data root>/registry/, loaded on first use, read again
// when another process replaced the file, written atomically after every change. A store file
// that cannot be decoded is renamed aside ("<name>.damaged-<n>"), reported on stderr, and the
// hive starts empty; it is never overwritten.
#include "registry-private.h"

#include "detail/storefile.h"

#include <cstdio>

namespace standin::reg {

namespace {

struct Hive {
    const char* file;
    std::string path; // the store file it was loaded from (the data root may change)
    std::unique_ptr<Key> root;
    FileStamp stamp;      // of the store file when loaded or last written
    bool writable = true; // false while a damaged file could not be set aside
};

Hive g_hives[kHiveCount] = {{"local_machine.store", {}, {}, {}, true},
                            {"current_user.store", {}, {}, {}, true},
                            {"users.store", {}, {}, {}, true},
                            {"current_config.store", {}, {}, {}, true}};

void SetAside(Hive& h, const std::string& why) {
    for (unsigned n = 1; n < 10000; ++n) {
        std::string aside = h.path + ".damaged-" + std::to_string(n);
        if (StampOf(aside).exists) continue;
        if (::rename(h.path.c_str(), aside.c_str()) == 0) {
            std::fprintf(stderr,
                         "registry: store file %s is damaged (%s); set aside as %s, the hive starts empty\n",
                         h.path.c_str(), why.c_str(), aside.c_str());
            h.stamp = FileStamp{};
            return;
        }
        if (errno == ENOENT) { // another process set it aside first
            h.stamp = FileStamp{};
            return;
        }
        break;
    }
    std::fprintf(stderr,
                 "registry: store file %s is damaged (%s) and cannot be set aside; the hive is empty and "
                 "will not be written\n",
                 h.path.c_str(), why.c_str());
    h.writable = false;
}

// Reads the store file into h.root; false (tree left null) only when the file is there but
// cannot be read.
bool Load(Hive& h) {
    h.root.reset();
    h.writable = true;
    FileStamp stamp = StampOf(h.path);
    if (!stamp.exists) {
        h.root = std::make_unique<Key>();
        h.stamp = stamp;
        return true;
    }
    std::string bytes;
    int err = 0;
    if (!ReadWholeFile(h.path, bytes, err)) {
        if (err == ENOENT) {
            h.root = std::make_unique<Key>();
            h.stamp = FileStamp{};
            return true;
        }
        if (err != EFBIG) return false;
        bytes.clear();
    }
    std::string why = err == EFBIG ? "too large" : "";
    std::unique_ptr<Key> root = why.empty() ? DecodeStore(bytes, why) : nullptr;
    h.stamp = stamp;
    if (!root) {
        SetAside(h, why);
        root = std::make_unique<Key>();
    }
    h.root = std::move(root);
    return true;
}

} // namespace

std::string HiveStorePath(HiveId hive) {
    return DataRoot() + "/registry/" + g_hives[hive].file;
}

Key* HiveRoot(HiveId hive, LONG& status) {
    Hive& h = g_hives[hive];
    std::string path = HiveStorePath(hive);
    if (h.root && path == h.path && StampOf(path) == h.stamp) {
        status = ERROR_SUCCESS;
        return h.root.get();
    }
    h.path = path;
    if (!Load(h)) {
        status = ERROR_REGISTRY_IO_FAILED;
        return nullptr;
    }
    status = ERROR_SUCCESS;
    return h.root.get();
}

LONG HiveCommit(HiveId hive) {
    Hive& h = g_hives[hive];
    if (!h.root) return ERROR_REGISTRY_IO_FAILED;
    int err = 0;
    if (!h.writable || !WriteFileAtomically(h.path, EncodeStore(*h.root), err)) {
        h.root.reset(); // the store file still holds the state before the change
        return ERROR_REGISTRY_IO_FAILED;
    }
    h.stamp = StampOf(h.path);
    return ERROR_SUCCESS;
}

void HiveForgetAll() {
    for (Hive& h : g_hives) {
        h.root.reset();
        h.stamp = FileStamp{};
    }
}

bool PredefinedRoot(HKEY key, HiveId& hive, std::vector<std::string>& base) {
    base.clear();
    switch (HandleToUlong(key)) {
    case 0x80000000u:
        hive = kMachine;
        base = {"SOFTWARE", "Classes"};
        return true;
    case 0x80000001u:
        hive = kUser;
        return true;
    case 0x80000002u:
        hive = kMachine;
        return true;
    case 0x80000003u:
        hive = kUsers;
        return true;
    case 0x80000005u:
        hive = kConfig;
        return true;
    default:
        return false;
    }
}

} // namespace standin::reg
