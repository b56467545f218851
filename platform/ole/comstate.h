// The state of COM in this thread, shared by the OLE stand-in's modules.
#pragma once

namespace standin_ole {

// Whether CoInitialize(Ex) or OleInitialize is in force in this thread.
bool ComStarted();
// Called when the last CoUninitialize of the thread ends COM: the runtime lets go of what it
// holds (registered class objects, loaded servers). Runs in registration order.
void AtComEnd(void (*handler)());

} // namespace standin_ole
