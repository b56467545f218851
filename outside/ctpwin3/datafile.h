// Data files: fixed-length records after a 512-byte header, addressed by 1-based position.
// An append writes the record first and then the header's record count, so an interrupted
// append leaves the file as it was (the bytes past the count are ignored and overwritten; the
// file grows ahead of the records).
// Appends of several processes take turns under the file's lock, each after the
// count the last one wrote; records once written never change. The first reads are positioned
// reads; later ones (and appends) go through a shared mapping of the file, which costs more to
// set up and take down than a few reads.
#pragma once

#include "ctpio.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ctp {

constexpr uint16_t kMaxRecordLength = 32767;
constexpr uint8_t kDataFileMagic[8] = {'C', 'T', 'P', '3', 'D', 'A', 'T', 0x1A};

class DataFile {
  public:
    // Both return a library status (CTP_*); `out` is set only on success.
    static int16_t Create(const std::string& hostPath, uint16_t recordLength, std::unique_ptr<DataFile>& out);
    // Takes an open file; reads and checks its header and size.
    static int16_t Open(HostFile file, std::unique_ptr<DataFile>& out);
    ~DataFile();

    uint16_t RecordLength() const { return recordLength_; }
    // The number of records, as committed by every process.
    uint32_t Count();
    HostFile& File() { return file_; }
    void UseFile(HostFile file) {
        file_ = std::move(file);
        prepared_ = 0;
    }

    // Appends a record of RecordLength() bytes; `position` receives its position.
    int16_t Append(const uint8_t* record, uint32_t& position);
    // Reads the record at `position` (1 .. Count()) into `out`.
    int16_t Read(uint32_t position, uint8_t* out);
    int16_t Sync();

  private:
    DataFile(HostFile file, uint16_t recordLength, uint32_t count);
    bool WriteHeader(uint32_t count);
    // With the file locked: the record count in the header; a library status.
    int16_t ReadCount();
    // The header read and checked as it stands (without a lock: a read that met an append
    // midway fails its check).
    static int16_t ReadHeader(HostFile& file, int64_t size, uint16_t& recordLength, uint32_t& count);

    HostFile file_;
    uint16_t recordLength_;
    uint32_t count_;
    uint64_t fileSize_ = 0; // bytes the file is known to hold
    uint64_t prepared_ = 0; // the mapping is ready for writes up to here
    uint32_t reads_ = 0;    // records read so far by positioned reads
    bool dirty_ = false;
};

class KeyFile;

// Appends a record to a data file and then indexes it under its first key-length bytes, holding
// both files' locks throughout: data before index, so an interruption leaves at worst a record
// no key points to.
int16_t AddKeyedRecord(DataFile& data, KeyFile& index, const uint8_t* record, uint32_t& position);

} // namespace ctp
