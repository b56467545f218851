// Printer DCs: the page surface and the print job that writes pages and passthrough data.
#pragma once

#include "dc.h"

#include <cstdio>
#include <memory>
#include <string>

class SaveAside;

namespace standin::gdi {

struct PrintJob {
    std::string printer; // device name the DC was made for
    ABORTPROC abortProc = nullptr;
    bool inDoc = false;
    bool inPage = false;
    int pageCount = 0;
    std::string document;
    std::string outputPath;          // host path of the job's output file
    std::string pageStem;            // host path prefix of page files
    FILE* output = nullptr;          // opened when the first passthrough data arrives
    std::unique_ptr<SaveAside> save; // the output's save: written aside, in place at EndDoc
    PrintJobFiles files;
    std::shared_ptr<Surface> spare; // the last page's surface, whitened again for the next page
    ~PrintJob();
};

void AttachPrinter(DCObject* dc, const std::string& printer);
// A white page the size of the physical page (24 bits per pixel): the job's spare page when it
// has one of that size, else a new one.
std::shared_ptr<Surface> NewPrinterPage(const Device& d, PrintJob* job);
// Puts device (0,0) at the printable corner of the page and limits drawing to the printable area.
void PlacePrinterPage(DCObject* dc);
void AbortJob(DCObject* dc);

} // namespace standin::gdi
