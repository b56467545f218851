// Tree nodes of every schemora tree: TreeNode (intrusive links), the model's ContentNode, RefNode
// and DefNode, and ProxyNode, which stands for a model node inside another tree.
//
// Links: a node's back link is its parent when it is a first child, else its previous sibling.
// A node owns its children but not its siblings. A reference's first-child link names the
// referenced definition and is not owned (nor is the definition's back link touched).
// The structural rules of what may stand where live in the model (editrules.cpp).
#pragma once

#include "text/blockpool.h"
#include "text/containers.h"
#include "text/textindex.h"
#include "text/xstring.h"

#include <cstddef>
#include <cstdint>

class AttList;
class ProxyNode;
class ModelView;

enum NodeType : int32_t {
    kTypeNone = 0, // placeholder while a node is being replaced
    kTypeGeneric = 1,
    kTypeOneOrMore = 2,
    kTypeZeroOrMore = 3,
    kTypeZeroOrOne = 4,
    kTypeSequence = 5,
    kTypeSelection = 6,
    kTypeAll = 7,
    kTypeElementRef = 8,
    kTypeElementDef = 9,
    kTypeCdata = 11,
    kTypePcdata = 12,
    kTypeEmpty = 13,
    kTypeRcdata = 14,
    kTypeAny = 15,
    kTypeExclusion = 16,
    kTypeInclusion = 17,
    kTypeExactlyOne = 19, // the occurrence type that means "no indicator"
    kTypeParamDef = 20,
    kTypeParamRef = 21,
    kTypeRefBegin = 22, // only while the model builder assembles a content model
    kTypeRefEnd = 23,
};

enum NodeKind : int32_t {
    kKindNone = 0,
    kKindGeneric = 1,
    kKindTerminal = 2,
    kKindDeclared = 3,
    kKindException = 4,
    kKindOccurrence = 5,
    kKindConnector = 6,
    kKindElement = 7,
    kKindParamEntity = 8,
};

// Link modes, also stored in the undo records.
enum LinkMode : int32_t {
    kLinkAbove = 1,
    kLinkAppendChild = 2,
    kLinkBefore = 3,
    kLinkAfter = 4,
};

// String-table id of a node type's label (types without a label give 0).
unsigned NodeTypeLabelId(int32_t type);

class TreeNode : public PooledObject {
  public:
    explicit TreeNode(NodeType type = kTypeNone) : type_(type) {}
    // Deletes every owned child (without recursion, so deep trees cannot exhaust the stack).
    virtual ~TreeNode();
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;

    // Mode 1 InsertAbove, 2 AppendChild, 3 InsertBefore, 4 InsertAfter; 0 for any other mode.
    virtual int Link(TreeNode* node, int mode);
    // False for references, whose first-child link names a definition they do not own.
    virtual bool OwnsChildren() const { return true; }

    int InsertBefore(TreeNode* node);
    int InsertAbove(TreeNode* node);
    int InsertAfter(TreeNode* node);
    int AppendChild(TreeNode* node);
    // Takes the node and its subtree out; gives the former back-linked node, else the former
    // next sibling (null when the node stood alone).
    TreeNode* Detach();
    // Takes the node out and puts its children in its place; null when refused.
    TreeNode* RemoveKeepChildren();

    TreeNode* Parent() const;
    TreeNode* PrevSibling() const;
    TreeNode* LastChild() const;
    TreeNode* Back() const { return back_; }
    TreeNode* Next() const { return next_; }
    TreeNode* FirstChild() const { return child_; }
    int ChildCount() const;

    NodeType Type() const { return type_; }
    void SetType(NodeType type) { type_ = type; }
    NodeKind Kind() const { return KindOfType(type_); }
    static NodeKind KindOfType(int32_t type);
    bool IsDefinition() const { return type_ == kTypeElementDef || type_ == kTypeParamDef; }
    bool IsReference() const { return type_ == kTypeElementRef || type_ == kTypeParamRef; }
    // Children of the node's own (a reference's first-child link names its definition).
    bool HasOwnChildren() const { return child_ && OwnsChildren(); }

    // Unbounded walks: a walk over the content of n runs from NextPreorder(n) until it meets
    // NextSkippingChildren(n).
    TreeNode* NextPreorder() const;
    TreeNode* NextSkippingChildren() const;
    TreeNode* FirstLeaf();
    TreeNode* NextPostorder() const;

    // The two link primitives; either side may be null.
    void SetChildLink(TreeNode* child);
    void SetSiblingLink(TreeNode* sibling);
    // Counts, process-wide, every time a definition lost the last of its content: a run of
    // definitions with content found earlier still holds while this stays the same.
    static uint64_t DefinitionContentLosses();

  protected:
    // Points whatever links to this node at `replacement` instead (or leaves the replacement
    // at the head of the chain when nothing does).
    void ReplaceInChain(TreeNode* replacement);
    // The reference's definition link: no back link is set on the definition.
    void SetUnownedChild(TreeNode* child) { child_ = child; }

  private:
    NodeType type_;
    TreeNode* back_ = nullptr;
    TreeNode* next_ = nullptr;
    TreeNode* child_ = nullptr;
};

class ContentNode : public TreeNode {
  public:
    explicit ContentNode(NodeType type) : TreeNode(type) {}

    // A new node of the same type and spare word, without links; null when out of memory.
    virtual ContentNode* Clone() const;
    // Orientation 1: vertical-tree display node, 0: horizontal; null otherwise or without views.
    virtual ProxyNode* MakeDisplayNode(int orientation);
    ProxyNode* MakeExpandedDisplayNode(ModelView* view, int orientation);
    // The node and its content (references point at the same definitions); null on failure.
    ContentNode* DeepCopy() const;
    // Marks a definition (or, forced, any node) and its content, not what references name.
    void MarkReadOnly(const void* marker, bool force);
    // 0 editable; 1 marked definition or an unmarked reference to one; 2 marked node, 3 marked
    // reference to a marked definition, 4 marked node whose first child is missing or unmarked.
    int ReadOnlyState() const;

    ContentNode* FirstContent() const { return static_cast<ContentNode*>(FirstChild()); }
    ContentNode* NextContent() const { return static_cast<ContentNode*>(Next()); }

    uint32_t spare = 0;
    int32_t errorFree = 1; // 0 while the validator flags the node
    const void* readOnly = nullptr;
};

class DefNode;

class RefNode : public ContentNode {
  public:
    // Type 21 for a parameter-entity definition, else 8; marks the definition (mark 1).
    explicit RefNode(DefNode* definition);
    // Of a type the caller already knows from where it found the definition (21 for a
    // parameter-entity definition, else 8): the definition's own type is not asked.
    RefNode(DefNode* definition, NodeType type);
    ~RefNode() override;

    // While it is a reference (or a builder's reference marker) its first child is the
    // definition; a reference retyped into something else owns its children again.
    bool OwnsChildren() const override;
    ContentNode* Clone() const override;
    void SetDefinition(DefNode* definition);
    DefNode* Definition() const;
};

class DefNode : public ContentNode {
  public:
    DefNode() : ContentNode(kTypeElementDef) {}
    explicit DefNode(const XText& name);
    ~DefNode() override;

    // Stores the code (0-3); start-tag omission (bit 1) is withdrawn when the content is CDATA,
    // EMPTY or RCDATA or the attribute list has a REQUIRED attribute.
    void SetOmitTag(int code);
    void SetMark(uint8_t value) { mark = value; }
    void SetName(const XText& text) { name.Assign(text); }

    // Same name, type, spare word, comments, omitted-tag code and mark; no title or content.
    ContentNode* Clone() const override;
    // Name, type, title, omitted-tag code, comments and a private copy of the attribute list
    // (with its attributes), outside any model; no content. Null when out of memory.
    DefNode* CopyDefinition() const;
    // Deletes a CopyDefinition result with its private attribute list and attributes.
    static void DeleteDefinitionCopy(DefNode* copy);
    // Replaces the comment lines by copies of `lines` (none: no comments).
    void CopyCommentsFrom(const PtrRing<XString>* lines);

    // What a search by name and a new reference touch first, close to the links above.
    WatchedText name{this};     // parameter entities: "%" first
    uint8_t omitTag = 3;        // bit 1: start tag omissible, bit 0: end tag
    uint8_t mark = 0;           // reachability and validation working mark
    uint8_t streamMarks = 0;    // a model builder's marks (ModelBuilder::SetMark) ...
    uint32_t markStream = 0;    // ... while this is its stream's number
    AttList* attList = nullptr; // not owned
    // The list a removed definition belonged to, for undo: compared, never dereferenced.
    const AttList* formerAttList = nullptr;
    PtrRing<XString>* comments = nullptr; // owned lines, or null
    WatchedText title{this};
    int32_t expandedHere = 0; // set by a tree view's layout while the definition shows expanded
};

class ProxyNode : public TreeNode {
  public:
    ProxyNode() : TreeNode(kTypeNone) {}
    explicit ProxyNode(NodeType type) : TreeNode(type) {}

    ProxyNode* WithOccurrence();
    ProxyNode* SkipOccurrence();
    // A new proxy tree of the same shape over the same targets; null when out of memory.
    ProxyNode* CloneShape() const;
    // Replaces every target by a new, unlinked model node (definitions and references by a
    // private definition copy and a reference to it).
    void MaterializeSkeleton();
    // Deletes the targets that MaterializeSkeleton made.
    void DeleteTargets();
    int ReadOnlyState() const;

    ProxyNode* FirstProxy() const { return static_cast<ProxyNode*>(FirstChild()); }
    ProxyNode* NextProxy() const { return static_cast<ProxyNode*>(Next()); }
    ProxyNode* ParentProxy() const { return static_cast<ProxyNode*>(Parent()); }

    ContentNode* target = nullptr; // not owned
};

// Deletes a skeleton with the model nodes it stands for.
void DeleteSkeleton(ProxyNode* skeleton);

// Comment lines: copies of every line of a ring (null for none or an empty ring).
PtrRing<XString>* CopyLines(const PtrRing<XString>* lines);
void DeleteLines(PtrRing<XString>*& lines);

// Where a childless node could be linked back after it is taken out: before its next sibling
// (mode 3), after its previous sibling (4), into its parent (2); false when it stands alone.
bool ChildlessAnchor(TreeNode* node, TreeNode** anchor, int* mode);
// Links `node` before `first` and moves the run of siblings first ... last under it.
void WrapRun(TreeNode* node, TreeNode* first, TreeNode* last);

// Content walks that never enter the definition behind a reference: the node after `node` in
// pre-order, or null once the walk leaves the subtree of `top`.
ContentNode* NextInContent(const TreeNode* node, const TreeNode* top);

// How much of a definition's content a walk over the definitions asks for ahead: the nodes of a
// content model of a few names, made in one go and so lying in one run.
constexpr size_t kContentRunBytes = 8 * sizeof(ContentNode);

// Asks for the lines of the first `bytes` of an object ahead of their use: a walk that goes on to
// objects lying anywhere in a large model has their lines come in side by side.
inline void PrefetchLines(const void* object, size_t bytes) {
    const char* at = static_cast<const char*>(object);
    for (size_t offset = 0; offset < bytes; offset += 64)
        __builtin_prefetch(at + offset);
}
