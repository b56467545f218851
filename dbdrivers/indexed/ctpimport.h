// The indexed-file drivers' imports from the CTPWIN3 library, bound by ordinal.
#pragma once

#include "ctpwin3.h"

namespace dbix {

struct CtpLibrary {
    CtpStartFn start;
    CtpOpenFileFn open;
    CtpFileLengthFn length;
    CtpCloseFileFn close;
    CtpKeyCountFn count;
    CtpCreateIndexFn create;
    CtpRemoveFileFn remove;
    CtpAddKeyFn add;
    CtpDeleteKeyFn erase;
    CtpStepKeyFn first;
    CtpStepKeyFn next;
    CtpStepKeyFn previous;
    CtpStepKeyFn last;
    CtpEqualKeyFn equal;
    CtpKeyAtLeastFn atLeast;
    CtpReadRecordFn read;
};

// Loads CTPWIN3 and binds every import on first use (the library stays loaded); null when the
// library cannot be loaded or lacks one of the ordinals.
const CtpLibrary* BindCtpLibrary();

} // namespace dbix
