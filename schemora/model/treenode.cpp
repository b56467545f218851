// Tree-node mechanics: the link primitives and link modes, detaching and splicing, walks, and the
// copying and marking operations of model and proxy nodes.
#include "treenode.h"
#include "decls.h"
#include "model.h"
#include "viewport.h"

#include <new>

namespace {

bool IsSpliceable(int32_t type) {
    return type == kTypeGeneric || type == kTypeSequence || type == kTypeSelection || type == kTypeAll;
}

} // namespace

unsigned NodeTypeLabelId(int32_t type) {
    switch (type) {
    case kTypeNone:
    case kTypeGeneric:
    case kTypeOneOrMore:
    case kTypeZeroOrMore:
    case kTypeZeroOrOne:
    case kTypeSequence:
    case kTypeSelection:
    case kTypeAll:
    case kTypeCdata:
    case kTypePcdata:
    case kTypeEmpty:
    case kTypeRcdata:
    case kTypeAny:
    case kTypeExclusion:
    case kTypeInclusion:
        return 4520u + static_cast<unsigned>(type);
    default:
        return 0;
    }
}

// --- TreeNode -----------------------------------------------------------------------------------

TreeNode::~TreeNode() {
    // Grandchildren move up beside their parent before it goes, so every deletion below is of a
    // node without owned children: no recursion however deep the tree.
    while (TreeNode* child = child_) {
        if (child->OwnsChildren() && child->child_) {
            TreeNode* first = child->child_;
            TreeNode* last = child->LastChild();
            child->child_ = nullptr;
            last->SetSiblingLink(child->next_);
            child->SetSiblingLink(first);
        }
        child->Detach();
        delete child;
    }
}

int TreeNode::Link(TreeNode* node, int mode) {
    switch (mode) {
    case kLinkAbove:
        return InsertAbove(node);
    case kLinkAppendChild:
        return AppendChild(node);
    case kLinkBefore:
        return InsertBefore(node);
    case kLinkAfter:
        return InsertAfter(node);
    default:
        return 0;
    }
}

namespace {
uint64_t g_definitionContentLosses = 0;
} // namespace

uint64_t TreeNode::DefinitionContentLosses() {
    return g_definitionContentLosses;
}

void TreeNode::SetChildLink(TreeNode* child) {
    if (child_ && !child && IsDefinition()) ++g_definitionContentLosses;
    child_ = child;
    if (child) child->back_ = this;
}

void TreeNode::SetSiblingLink(TreeNode* sibling) {
    next_ = sibling;
    if (sibling) sibling->back_ = this;
}

void TreeNode::ReplaceInChain(TreeNode* replacement) {
    TreeNode* back = back_;
    if (!back) {
        if (replacement) replacement->back_ = nullptr;
        return;
    }
    if (back->child_ == this)
        back->SetChildLink(replacement);
    else
        back->SetSiblingLink(replacement);
}

int TreeNode::InsertBefore(TreeNode* node) {
    if (!node || !back_) return 0;
    ReplaceInChain(node);
    node->SetSiblingLink(this);
    return 1;
}

int TreeNode::InsertAbove(TreeNode* node) {
    if (!node || node->child_) return 0;
    TreeNode* next = next_;
    ReplaceInChain(node);
    next_ = nullptr;
    node->SetSiblingLink(next);
    node->SetChildLink(this);
    return 1;
}

int TreeNode::InsertAfter(TreeNode* node) {
    if (!node || !back_) return 0;
    node->SetSiblingLink(next_);
    SetSiblingLink(node);
    return 1;
}

int TreeNode::AppendChild(TreeNode* node) {
    if (!node) return 0;
    if (TreeNode* last = LastChild())
        last->SetSiblingLink(node);
    else
        SetChildLink(node);
    return 1;
}

TreeNode* TreeNode::Detach() {
    TreeNode* back = back_;
    TreeNode* next = next_;
    if (back) {
        if (back->child_ == this)
            back->SetChildLink(next);
        else
            back->SetSiblingLink(next);
    } else if (next) {
        next->back_ = nullptr;
    }
    back_ = nullptr;
    next_ = nullptr;
    return back ? back : next;
}

TreeNode* TreeNode::RemoveKeepChildren() {
    if (!OwnsChildren() || !child_) {
        // A reference goes as a whole; its definition link stays so that it can be linked back.
        return Detach();
    }
    TreeNode* first = child_;
    TreeNode* last = LastChild();
    if (first != last) {
        TreeNode* parent = Parent();
        if (!IsSpliceable(type_) || !parent || !IsSpliceable(parent->type_)) return nullptr;
    }
    TreeNode* back = back_;
    TreeNode* next = next_;
    ReplaceInChain(first);
    last->SetSiblingLink(next);
    next_ = nullptr;
    if (IsDefinition()) ++g_definitionContentLosses;
    child_ = nullptr;
    back_ = nullptr;
    return back ? back : first;
}

TreeNode* TreeNode::Parent() const {
    const TreeNode* node = this;
    while (node->back_ && node->back_->next_ == node)
        node = node->back_;
    return node->back_;
}

TreeNode* TreeNode::PrevSibling() const {
    return back_ && back_->next_ == this ? back_ : nullptr;
}

TreeNode* TreeNode::LastChild() const {
    TreeNode* node = child_;
    if (!node) return nullptr;
    while (node->next_)
        node = node->next_;
    return node;
}

int TreeNode::ChildCount() const {
    int n = 0;
    for (TreeNode* c = child_; c; c = c->next_)
        ++n;
    return n;
}

NodeKind TreeNode::KindOfType(int32_t type) {
    switch (type) {
    case kTypeGeneric:
        return kKindGeneric;
    case kTypePcdata:
        return kKindTerminal;
    case kTypeCdata:
    case kTypeEmpty:
    case kTypeRcdata:
    case kTypeAny:
        return kKindDeclared;
    case kTypeExclusion:
    case kTypeInclusion:
        return kKindException;
    case kTypeOneOrMore:
    case kTypeZeroOrMore:
    case kTypeZeroOrOne:
    case kTypeExactlyOne:
        return kKindOccurrence;
    case kTypeSequence:
    case kTypeSelection:
    case kTypeAll:
        return kKindConnector;
    case kTypeElementRef:
    case kTypeElementDef:
        return kKindElement;
    case kTypeParamDef:
    case kTypeParamRef:
        return kKindParamEntity;
    default:
        return kKindNone;
    }
}

TreeNode* TreeNode::NextPreorder() const {
    return child_ ? child_ : NextSkippingChildren();
}

TreeNode* TreeNode::NextSkippingChildren() const {
    for (const TreeNode* node = this; node; node = node->Parent())
        if (node->next_) return node->next_;
    return nullptr;
}

TreeNode* TreeNode::FirstLeaf() {
    TreeNode* node = this;
    while (node->child_)
        node = node->child_;
    return node;
}

TreeNode* TreeNode::NextPostorder() const {
    if (next_) return next_->FirstLeaf();
    return Parent();
}

bool ChildlessAnchor(TreeNode* node, TreeNode** anchor, int* mode) {
    if ((*anchor = node->Next())) {
        *mode = kLinkBefore;
    } else if ((*anchor = node->PrevSibling())) {
        *mode = kLinkAfter;
    } else if ((*anchor = node->Parent())) {
        *mode = kLinkAppendChild;
    } else {
        return false;
    }
    return true;
}

void WrapRun(TreeNode* node, TreeNode* first, TreeNode* last) {
    first->InsertBefore(node);
    for (TreeNode* child = first; child;) {
        TreeNode* next = child == last ? nullptr : child->Next();
        child->Detach();
        node->AppendChild(child);
        child = next;
    }
}

ContentNode* NextInContent(const TreeNode* node, const TreeNode* top) {
    const TreeNode* next = node->OwnsChildren() ? node->FirstChild() : nullptr;
    if (!next) {
        for (const TreeNode* n = node; n && n != top; n = n->Parent()) {
            if (n->Next()) {
                next = n->Next();
                break;
            }
        }
    }
    return const_cast<ContentNode*>(static_cast<const ContentNode*>(next));
}

// --- ContentNode --------------------------------------------------------------------------------

ContentNode* ContentNode::Clone() const {
    auto* copy = new (std::nothrow) ContentNode(Type());
    if (copy) copy->spare = spare;
    return copy;
}

ProxyNode* ContentNode::MakeDisplayNode(int orientation) {
    const DisplayNodeServices* services = GetDisplayNodeServices();
    if (!services) return nullptr;
    ProxyNode* node = nullptr;
    if (orientation == 1 && services->makeVertical)
        node = services->makeVertical(Type());
    else if (orientation == 0 && services->makeHorizontal)
        node = services->makeHorizontal(Type());
    if (node) node->target = this;
    return node;
}

ProxyNode* ContentNode::MakeExpandedDisplayNode(ModelView* view, int orientation) {
    ProxyNode* node = MakeDisplayNode(orientation);
    const DisplayNodeServices* services = GetDisplayNodeServices();
    if (!node || !services->expand) return node;
    if (!services->expand(node, view) && FirstChild()) {
        if (services->collapse) services->collapse(node, view, 0);
        delete node;
        return nullptr;
    }
    return node;
}

ContentNode* ContentNode::DeepCopy() const {
    ContentNode* copy = Clone();
    if (!copy || !FirstChild() || FirstChild()->IsDefinition()) return copy;
    for (const ContentNode* child = FirstContent(); child; child = child->NextContent()) {
        ContentNode* childCopy = child->DeepCopy();
        if (!childCopy || !Model::LinkByRules(copy, childCopy, kLinkAppendChild)) {
            delete childCopy;
            delete copy;
            return nullptr;
        }
    }
    return copy;
}

void ContentNode::MarkReadOnly(const void* marker, bool force) {
    if (!force && !IsDefinition()) return;
    readOnly = marker;
    for (ContentNode* node = NextInContent(this, this); node; node = NextInContent(node, this))
        node->readOnly = marker;
}

int ContentNode::ReadOnlyState() const {
    const auto* first = static_cast<const ContentNode*>(FirstChild());
    if (!readOnly) {
        if (IsReference() && first && first->readOnly) return 1;
        return 0;
    }
    if (IsDefinition()) return 1;
    if (!first || !first->readOnly) return 4;
    return IsReference() ? 3 : 2;
}

// --- RefNode ------------------------------------------------------------------------------------

RefNode::RefNode(DefNode* definition)
    : ContentNode(definition && definition->Type() == kTypeParamDef ? kTypeParamRef : kTypeElementRef) {
    SetDefinition(definition);
}

RefNode::RefNode(DefNode* definition, NodeType type) : ContentNode(type) {
    SetDefinition(definition);
}

RefNode::~RefNode() {
    if (!OwnsChildren()) SetUnownedChild(nullptr);
}

bool RefNode::OwnsChildren() const {
    return !IsReference() && Type() != kTypeRefBegin && Type() != kTypeRefEnd;
}

ContentNode* RefNode::Clone() const {
    auto* copy = new (std::nothrow) RefNode(Definition());
    if (copy) {
        copy->SetType(Type());
        copy->spare = spare;
    }
    return copy;
}

void RefNode::SetDefinition(DefNode* definition) {
    SetUnownedChild(definition);
    if (definition) definition->SetMark(1);
}

DefNode* RefNode::Definition() const {
    TreeNode* child = FirstChild();
    return child && child->IsDefinition() ? static_cast<DefNode*>(child) : nullptr;
}

// --- DefNode ------------------------------------------------------------------------------------

DefNode::DefNode(const XText& text) : ContentNode(kTypeElementDef) {
    name.Assign(text);
}

DefNode::~DefNode() {
    if (attList) attList->RemoveMember(this);
    DeleteLines(comments);
}

void DefNode::SetOmitTag(int code) {
    omitTag = static_cast<uint8_t>(code);
    TreeNode* content = FirstChild();
    bool declared = content && (content->Type() == kTypeCdata || content->Type() == kTypeEmpty ||
                                content->Type() == kTypeRcdata);
    if (declared || (attList && attList->required)) {
        if (omitTag == 2) omitTag = 0;
        if (omitTag == 3) omitTag = 1;
    }
}

void DefNode::CopyCommentsFrom(const PtrRing<XString>* lines) {
    DeleteLines(comments);
    comments = CopyLines(lines);
}

ContentNode* DefNode::Clone() const {
    auto* copy = new (std::nothrow) DefNode(name);
    if (!copy) return nullptr;
    copy->SetType(Type());
    copy->spare = spare;
    copy->comments = CopyLines(comments);
    copy->omitTag = omitTag;
    copy->mark = mark;
    return copy;
}

DefNode* DefNode::CopyDefinition() const {
    auto* copy = new (std::nothrow) DefNode(name);
    if (!copy) return nullptr;
    copy->SetType(Type());
    copy->title.Assign(title);
    copy->omitTag = omitTag;
    copy->comments = CopyLines(comments);
    if (!attList) return copy;
    auto* list = new (std::nothrow) AttList;
    if (!list) {
        delete copy;
        return nullptr;
    }
    list->name.Assign(attList->name);
    list->comments = CopyLines(attList->comments);
    list->flagWord = attList->flagWord;
    list->required = attList->required;
    for (auto* c = attList->attributes.FirstCell(); c; c = attList->attributes.NextCell(c)) {
        auto* attribute = new (std::nothrow) Attribute(*c->data);
        if (!attribute || !list->AddAttributeUnchecked(attribute)) {
            delete attribute;
            copy->attList = list;
            DeleteDefinitionCopy(copy);
            return nullptr;
        }
    }
    copy->attList = list;
    return copy;
}

void DefNode::DeleteDefinitionCopy(DefNode* copy) {
    if (!copy) return;
    if (AttList* list = copy->attList) {
        copy->attList = nullptr;
        list->attributes.DeleteAll();
        delete list;
    }
    delete copy;
}

// --- ProxyNode ----------------------------------------------------------------------------------

ProxyNode* ProxyNode::WithOccurrence() {
    if (target && target->Kind() == kKindOccurrence) return this;
    ProxyNode* parent = ParentProxy();
    if (parent && parent->target && parent->target->Kind() == kKindOccurrence) return parent;
    return this;
}

ProxyNode* ProxyNode::SkipOccurrence() {
    if (target && target->Kind() == kKindOccurrence && FirstChild()) return FirstProxy();
    return this;
}

ProxyNode* ProxyNode::CloneShape() const {
    auto* root = new (std::nothrow) ProxyNode(Type());
    if (!root) return nullptr;
    root->target = target;
    // Walk the source and the copy side by side.
    const TreeNode* source = this;
    ProxyNode* copy = root;
    for (;;) {
        if (source->FirstChild()) {
            auto* first = static_cast<const ProxyNode*>(source->FirstChild());
            auto* made = new (std::nothrow) ProxyNode(first->Type());
            if (!made) break;
            made->target = first->target;
            copy->SetChildLink(made);
            source = first;
            copy = made;
            continue;
        }
        // Up until a node with a next sibling, without leaving the source subtree.
        while (source != this && !source->Next()) {
            source = source->Parent();
            copy = copy->ParentProxy();
        }
        if (source == this) return root;
        auto* sibling = static_cast<const ProxyNode*>(source->Next());
        auto* made = new (std::nothrow) ProxyNode(sibling->Type());
        if (!made) break;
        made->target = sibling->target;
        copy->SetSiblingLink(made);
        source = sibling;
        copy = made;
    }
    delete root;
    return nullptr;
}

void ProxyNode::MaterializeSkeleton() {
    for (TreeNode* node = FirstLeaf();; node = node->NextPostorder()) {
        auto* proxy = static_cast<ProxyNode*>(node);
        ContentNode* old = proxy->target;
        if (old) {
            DefNode* definition = nullptr;
            if (old->IsDefinition())
                definition = static_cast<DefNode*>(old);
            else if (old->IsReference())
                definition = static_cast<RefNode*>(old)->Definition();
            if (old->IsDefinition() || old->IsReference()) {
                DefNode* copy = definition ? definition->CopyDefinition() : nullptr;
                proxy->target = copy ? new (std::nothrow) RefNode(copy) : nullptr;
                if (copy && !proxy->target) DefNode::DeleteDefinitionCopy(copy);
            } else {
                proxy->target = new (std::nothrow) ContentNode(old->Type());
            }
        }
        if (node == this) break;
    }
}

void ProxyNode::DeleteTargets() {
    for (TreeNode* node = FirstLeaf();; node = node->NextPostorder()) {
        auto* proxy = static_cast<ProxyNode*>(node);
        if (ContentNode* target = proxy->target) {
            if (target->IsReference())
                DefNode::DeleteDefinitionCopy(static_cast<RefNode*>(target)->Definition());
            delete target;
            proxy->target = nullptr;
        }
        if (node == this) break;
    }
}

void DeleteSkeleton(ProxyNode* skeleton) {
    if (!skeleton) return;
    skeleton->DeleteTargets();
    delete skeleton;
}

int ProxyNode::ReadOnlyState() const {
    ProxyNode* self = const_cast<ProxyNode*>(this)->SkipOccurrence();
    return self->target ? self->target->ReadOnlyState() : 0;
}

// --- comment lines ------------------------------------------------------------------------------

PtrRing<XString>* CopyLines(const PtrRing<XString>* lines) {
    if (!lines || lines->Empty()) return nullptr;
    auto* copy = new (std::nothrow) PtrRing<XString>;
    if (!copy) return nullptr;
    for (auto* c = lines->FirstCell(); c; c = lines->NextCell(c)) {
        auto* line = new (std::nothrow) XString(*c->data);
        if (!line || !copy->Append(line)) {
            delete line;
            break;
        }
    }
    return copy;
}

void DeleteLines(PtrRing<XString>*& lines) {
    if (!lines) return;
    lines->DeleteAll();
    delete lines;
    lines = nullptr;
}
