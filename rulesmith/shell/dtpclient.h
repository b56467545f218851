// rulesmith's side of the link to the desktop-publishing application: a dispatch wrapper that
// calls its methods by number, the connection made for each use and released at once, and the
// search for a publication by its path. Whatever the application raises during a call is
// caught here: the caller sees the link as not reachable and carries on without it.
#pragma once

#include "classlib/ole.h"

#include <string>
#include <vector>

inline constexpr const char* kDtpProgId = "ZeltaPavonex.Automation.7";

class CDtpDispatch : public COleDispatchDriver {
  public:
    // Each returns false when the call failed (the application raised an error or went away).
    bool Open(const std::string& path);                // 702 (path, path, 1, 0, 1, 0, -1)
    bool SetEmptyPublication(const std::string& name); // 701
    bool PublicationCount(long& count) { return Count(705, count); }
    bool SelectPublication(long index);                   // 706 (from 1)
    bool StartUp(bool first, bool second);                // 708
    bool CurrentPublication(std::string& name, long& id); // 919
    bool ParagraphTagCount(long& count) { return Count(940, count); }
    bool ParagraphTag(long index, std::string& name) { return Name(941, index, name); } // from 1
    bool CharacterTagCount(long& count) { return Count(956, count); }
    bool CharacterTag(long index, std::string& name) { return Name(957, index, name); } // from 1

  private:
    bool Count(DISPID id, long& count);
    bool Name(DISPID id, long index, std::string& name);
    bool Call(DISPID id, VARTYPE result, void* out, const BYTE* params, ...);
};

// 1 with a new wrapper in `dtp` when the application answers (started when not running), else
// 0 with `dtp` null.
int ConnectDtp(CDtpDispatch*& dtp);
// Releases the interface and deletes the wrapper; nothing for a null pointer.
void ReleaseDtp(CDtpDispatch*& dtp);
// 1 when the publication at `path` is open (opened when needed and the file can be read), with
// its id; else 0 and id -1. Names are compared without regard to case.
int FindOrOpenPublication(const std::string& path, long& id);
// The publications open in the application, in its order (empty when not reachable).
struct DtpPublication {
    std::string name;
    long id = 0;
};
bool ListPublications(std::vector<DtpPublication>& out);
// Start-up: when no publication is open the application gets an empty one, then 708 (1, 0).
void StartDtp();
