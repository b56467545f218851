// Controls of the OLE stand-in for tests. Nothing of the system calls these.
#pragma once

namespace standin {

// While set, every start of COM or OLE in this process (CoInitialize(Ex), OleInitialize) fails
// with E_OUTOFMEMORY, as on a system whose OLE cannot start.
void FailOleStart(bool fail);

} // namespace standin
