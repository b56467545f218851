// What the model needs of its views and of the shell: the ModelView interface through which a
// model tells each of its views about a change, the display-node constructors that the views
// register, and the process-wide values the views and the shell share with the model.
#pragma once

#include "treenode.h"

#include <cstdint>

// Change codes of Model::NotifyViews.
enum ChangeCode : int {
    kChangeRemoved = 0,      // node or definition removed
    kChangeDetached = 1,     // subtree detached
    kChangeRedrawAll = 2,    // names, titles or many nodes changed
    kChangeRetargeted = 3,   // a reference points at another definition
    kChangeInPlace = 4,      // type, error mark, attribute-list links, re-inserted definition
    kChangeLinkedNode = 5,   // childless node or new definition linked
    kChangeLinkedSubtree = 6 // subtree linked
};

// A view of a model. Every view joins its model's view ring when it is made (Model::AddView)
// and leaves it when it closes.
class ModelView {
  public:
    virtual ~ModelView() = default;
    // Brings the view in line with a change; nonzero when the view handled it.
    virtual int SyncWithModel(ContentNode* node, int changeCode) = 0;
    // Sets the window title from the model's modified state, title and view number.
    virtual void UpdateTitle() = 0;
};

// Display-node constructors and expansion of the tree views, registered by the views at start-up.
struct DisplayNodeServices {
    ProxyNode* (*makeVertical)(NodeType type);   // orientation 1
    ProxyNode* (*makeHorizontal)(NodeType type); // orientation 0
    int (*expand)(ProxyNode* node, ModelView* view);
    void (*collapse)(ProxyNode* node, ModelView* view, int flag);
};
void SetDisplayNodeServices(const DisplayNodeServices* services);
const DisplayNodeServices* GetDisplayNodeServices();

// Set whenever the validator or Model::ClearErrorMarks changes an error-free flag; the views read
// and clear it.
extern int32_t g_refreshPending;
// Bit n-1 for each view number n released by a closing window; applied and cleared by
// Model::AllocViewNumber.
extern uint32_t g_viewReleaseMask;
// The OmitTag preference (0-3): the omitted-tag code of every new element definition.
extern int16_t g_omitTagPreference;
