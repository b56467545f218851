// Data files. Header (little-endian): magic "CTP3DAT\x1A", version, record length, 4 zero
// bytes, record count, CRC-32C of the 20 bytes before it; records start at offset 512. The
// count and its CRC share one aligned 8-byte word, which an append stores at once.
#include "datafile.h"

#include "ctpwin3.h"
#include "keyfile.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace ctp {
namespace {

constexpr uint16_t kVersion = 2;
constexpr size_t kCountOffset = 16;
constexpr size_t kHeaderBytes = 20; // bytes covered by the CRC
constexpr uint64_t kFirstRecord = 512;

void EncodeHeader(uint8_t* h, uint16_t recordLength, uint32_t count) {
    std::memcpy(h, kDataFileMagic, sizeof kDataFileMagic);
    Put16(h + 8, kVersion);
    Put16(h + 10, recordLength);
    Put32(h + 12, 0);
    Put32(h + kCountOffset, count);
    Put32(h + kHeaderBytes, Crc32c(h, kHeaderBytes));
}

} // namespace

DataFile::DataFile(HostFile file, uint16_t recordLength, uint32_t count)
    : file_(std::move(file)), recordLength_(recordLength), count_(count) {}

DataFile::~DataFile() {
    Sync();
}

int16_t DataFile::Create(const std::string& hostPath, uint16_t recordLength, std::unique_ptr<DataFile>& out) {
    if (recordLength < 1 || recordLength > kMaxRecordLength) return CTP_BAD_RECORD_LENGTH;
    std::vector<uint8_t> header(kFirstRecord, 0);
    EncodeHeader(header.data(), recordLength, 0);
    HostFile file;
    int16_t status = CreateWithHeader(hostPath, header, file);
    if (status != CTP_OK) return status;
    out.reset(new DataFile(std::move(file), recordLength, 0));
    out->fileSize_ = kFirstRecord;
    out->dirty_ = true;
    return CTP_OK;
}

int16_t DataFile::ReadHeader(HostFile& file, int64_t size, uint16_t& recordLength, uint32_t& count) {
    if (size < static_cast<int64_t>(kFirstRecord)) return CTP_DAMAGED_FILE;
    uint8_t h[kHeaderBytes + 4];
    if (!file.ReadAt(0, h, sizeof h)) return CTP_READ_ERROR;
    if (std::memcmp(h, kDataFileMagic, sizeof kDataFileMagic) != 0 ||
        Get32(h + kHeaderBytes) != Crc32c(h, kHeaderBytes))
        return CTP_DAMAGED_FILE;
    recordLength = Get16(h + 10);
    count = Get32(h + kCountOffset);
    if (Get16(h + 8) != kVersion || recordLength < 1 || recordLength > kMaxRecordLength)
        return CTP_DAMAGED_FILE;
    if (static_cast<uint64_t>(size) < kFirstRecord + static_cast<uint64_t>(count) * recordLength)
        return CTP_DAMAGED_FILE;
    return CTP_OK;
}

int16_t DataFile::Open(HostFile file, std::unique_ptr<DataFile>& out) {
    int64_t size = file.Size();
    if (size < 0) return CTP_READ_ERROR;
    uint16_t recordLength = 0;
    uint32_t count = 0;
    // The header as it stands needs no lock; only a header that fails its checks is read again
    // under the lock, which waits for an append midway to finish.
    if (ReadHeader(file, size, recordLength, count) != CTP_OK) {
        FileLock lock(file);
        if (!lock.Held()) return CTP_READ_ERROR;
        size = file.Size();
        if (size < 0) return CTP_READ_ERROR;
        if (int16_t status = ReadHeader(file, size, recordLength, count); status != CTP_OK) return status;
    }
    out.reset(new DataFile(std::move(file), recordLength, count));
    out->fileSize_ = static_cast<uint64_t>(size);
    return CTP_OK;
}

int16_t DataFile::ReadCount() {
    uint8_t h[kHeaderBytes + 4];
    if (!file_.ReadMapped(0, h, sizeof h)) return CTP_READ_ERROR;
    if (std::memcmp(h, kDataFileMagic, sizeof kDataFileMagic) != 0 ||
        Get32(h + kHeaderBytes) != Crc32c(h, kHeaderBytes) || Get16(h + 10) != recordLength_)
        return CTP_DAMAGED_FILE;
    uint32_t count = Get32(h + kCountOffset);
    // Records are never taken away; a writer writes its record before the count that holds it.
    if (count < count_) return CTP_DAMAGED_FILE;
    count_ = count;
    return CTP_OK;
}

uint32_t DataFile::Count() {
    FileLock lock(file_);
    if (lock.Held()) ReadCount();
    return count_;
}

bool DataFile::WriteHeader(uint32_t count) {
    uint8_t h[kHeaderBytes + 4];
    EncodeHeader(h, recordLength_, count);
    uint64_t word;
    std::memcpy(&word, h + kCountOffset, sizeof word);
    return file_.StoreMapped64(kCountOffset, word);
}

int16_t DataFile::Append(const uint8_t* record, uint32_t& position) {
    if (!file_.Writable()) return CTP_ACCESS_DENIED;
    FileLock lock(file_);
    if (!lock.Held()) return CTP_WRITE_ERROR;
    if (int16_t status = ReadCount(); status != CTP_OK) return status;
    if (count_ >= static_cast<uint32_t>(INT32_MAX)) return CTP_FILE_FULL;
    dirty_ = true;
    const uint64_t at = kFirstRecord + static_cast<uint64_t>(count_) * recordLength_;
    if (at + recordLength_ > fileSize_) {
        // Grown by an eighth at a time; the bytes past the count are not part of the file.
        uint64_t grown = std::max(at + recordLength_, fileSize_ + fileSize_ / 8);
        if (!file_.Extend(grown)) return CTP_WRITE_ERROR;
        fileSize_ = grown;
    }
    if (!file_.Map(at + recordLength_)) return CTP_WRITE_ERROR;
    if (at + recordLength_ > prepared_) {
        prepared_ = std::min(fileSize_, at + kPrepareAhead);
        file_.PrepareForWrites(at, prepared_ - at);
    }
    if (!file_.WriteMapped(at, record, recordLength_)) return CTP_WRITE_ERROR;
    if (!WriteHeader(count_ + 1)) return CTP_WRITE_ERROR;
    position = ++count_;
    return CTP_OK;
}

int16_t DataFile::Read(uint32_t position, uint8_t* out) {
    if (position < 1) return CTP_BAD_POSITION;
    if (position > count_) { // another process may have appended it
        FileLock lock(file_);
        if (!lock.Held()) return CTP_READ_ERROR;
        if (int16_t status = ReadCount(); status != CTP_OK) return status;
        if (position > count_) return CTP_BAD_POSITION;
    }
    const uint64_t at = kFirstRecord + static_cast<uint64_t>(position - 1) * recordLength_;
    // A reader of a few records never maps the file.
    constexpr uint32_t kReadsBeforeMapping = 32;
    if (!file_.Mapped() && reads_ < kReadsBeforeMapping) {
        ++reads_;
        return file_.ReadAt(at, out, recordLength_) ? CTP_OK : CTP_READ_ERROR;
    }
    if (!file_.ReadMapped(at, out, recordLength_)) return CTP_READ_ERROR;
    return CTP_OK;
}

int16_t DataFile::Sync() {
    if (!dirty_ || !file_.IsOpen()) return CTP_OK;
    file_.Unmap();
    prepared_ = 0;
    if (!file_.Sync()) return CTP_WRITE_ERROR;
    dirty_ = false;
    return CTP_OK;
}

int16_t AddKeyedRecord(DataFile& data, KeyFile& index, const uint8_t* record, uint32_t& position) {
    if (index.KeyLength() > data.RecordLength()) return CTP_BAD_KEY_LENGTH;
    // Both files' locks for the whole step, taken in one order by every process (that of their
    // identities) so that two such steps never wait for each other; the append and the add
    // inside take nothing more.
    uint64_t dataDevice = 0, dataInode = 0, indexDevice = 0, indexInode = 0;
    if (!data.File().Identity(dataDevice, dataInode) || !index.File().Identity(indexDevice, indexInode))
        return CTP_WRITE_ERROR;
    const bool dataFirst = std::pair(dataDevice, dataInode) < std::pair(indexDevice, indexInode);
    FileLock first(dataFirst ? data.File() : index.File());
    FileLock second(dataFirst ? index.File() : data.File());
    if (!first.Held() || !second.Held()) return CTP_WRITE_ERROR;
    // A key the index refuses leaves no record behind. With the index held, a key a clean search
    // found free is still free when it is added, which then does not look for it again.
    bool keyFree = false;
    if (!index.Options().duplicates) {
        Found taken;
        if (index.AtLeast(record, 0, taken)) {
            if (std::memcmp(taken.key, record, index.KeyLength()) == 0) return CTP_DUPLICATE_KEY;
            keyFree = true;
        } else {
            keyFree = index.SearchStatus() == CTP_KEY_NOT_FOUND;
        }
    }
    uint32_t added = 0;
    int16_t status = data.Append(record, added);
    if (status != CTP_OK) return status;
    status = index.Insert(record, added, keyFree);
    if (status != CTP_OK) return status;
    position = added;
    return CTP_OK;
}

} // namespace ctp
