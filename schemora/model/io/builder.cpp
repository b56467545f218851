#include "io/builder.h"

#include "io/writer.h"
#include "model.h"
#include "undo.h"
#include "viewport.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <utility>

namespace {

constexpr uint16_t kTitleCut = 64;

// A builder's marks on definitions.
enum StreamMark : uint8_t {
    kMarkDeclared = 1,
    kMarkListMember = 2, // made a member of an attribute list
};

uint32_t NewStreamNumber() {
    static uint32_t last = 0;
    if (++last == 0) ++last; // 0 is no stream's
    return last;
}

uint16_t DeclaredValueOf(uint16_t code) {
    static const uint16_t kValues[] = {kValueCdata,    kValueName,    kValueNames,    kValueNumber,
                                       kValueNumbers,  kValueNmtoken, kValueNmtokens, kValueNutoken,
                                       kValueNutokens, kValueEntity,  kValueEntities, kValueId,
                                       kValueIdref,    kValueIdrefs};
    return kValues[code - kTokValueCdata];
}

bool IsMarker(const TreeNode* node) {
    return node->Type() == kTypeRefBegin || node->Type() == kTypeRefEnd;
}

bool IsOccurrence(int type) {
    return type == kTypeOneOrMore || type == kTypeZeroOrMore || type == kTypeZeroOrOne;
}

// Reference markers are dropped from a node's children before its shape is judged: what the
// shape gives must not depend on markers that the saved model no longer holds.
void DropMarkers(ContentNode* node) {
    for (ContentNode* child = node->FirstContent(); child;) {
        ContentNode* next = child->NextContent();
        if (IsMarker(child)) {
            child->Detach();
            delete child;
        }
        child = next;
    }
}

DefNode* MarkerDefinition(const TreeNode* node) {
    return static_cast<const RefNode*>(node)->Definition();
}

// Not the title comparer's answer: a title that differs from the one held only where that
// comparer does not look (letter case) is still given, as the file declares it.
bool SameUnits(const XString& a, const XString& b) {
    return a.Length() == b.Length() && std::equal(a.Data(), a.Data() + a.Length(), b.Data());
}

XString* NewLine(const XString& text) {
    return new (std::nothrow) XString(text);
}

} // namespace

// --- TextCollector ------------------------------------------------------------------------------

TextCollector::~TextCollector() {
    lines_.DeleteAll();
}

void TextCollector::Normalize(XString& text) const {
    model_->Syntax()->NormalizeWhiteSpace(text, true, true, true);
}

void TextCollector::Begin() {
    if (active_) End();
    active_ = true;
    inComment_ = false;
}

void TextCollector::End() {
    if (inComment_) Flush();
    name_.Clear();
    title_.Clear();
    comment_.Clear();
    lines_.DeleteAll();
    active_ = false;
}

void TextCollector::BeginComment() {
    if (!active_) return;
    if (inComment_) Flush();
    inComment_ = true;
    comment_.Clear();
}

void TextCollector::AddCommentText(const XText& text) {
    if (inComment_) comment_.Append(text);
}

void TextCollector::Flush() {
    if (!inComment_) return;
    inComment_ = false;
    const uint16_t* units = comment_.Data();
    uint16_t length = comment_.Length();
    uint16_t start = 0;
    for (uint16_t i = 0; i <= length; ++i) {
        bool lineEnd = i < length && units[i] == 0x0D;
        if (!lineEnd && i < length) continue;
        // Pieces before a carriage return are kept when not empty; the last piece always.
        if (i > start || i == length) {
            // Made where it is kept: not normalised in a copy of its own first.
            auto* line = new (std::nothrow) XString(nullptr, units + start, static_cast<uint16_t>(i - start));
            if (line) Normalize(*line);
            if (line && (i == length || line->Length()) && lines_.Append(line)) line = nullptr;
            delete line;
        }
        start = static_cast<uint16_t>(i + 1);
    }
    comment_.Clear();
}

void TextCollector::SetName(const XText& text) {
    if (!active_ || name_.Length()) return;
    name_.Assign(text);
    Normalize(name_);
}

void TextCollector::SetTitle(const XText& text) {
    if (!active_ || title_.Length()) return;
    title_.Assign(text);
    Normalize(title_);
}

const XString& TextCollector::Title(uint16_t options) const {
    if ((options & kTakeTitles) && title_.Length()) return title_;
    if (options & kCommentAsTitle) {
        if (const XString* line = LineTitle(lines_)) return *line;
    }
    return name_;
}

const XString* TextCollector::LineTitle(const PtrRing<XString>& lines) const {
    for (auto* c = lines.FirstCell(); c; c = lines.NextCell(c)) {
        if (!c->data->Length()) continue;
        XString& line = lineTitle_;
        line.Clear(); // as a fresh text: without a type
        line.Assign(*c->data);
        Normalize(line);
        if (line.Length() > kTitleCut) {
            uint16_t cut = line.Seek(model_->Syntax()->bestBreak, kTitleCut);
            line.Truncate(cut && cut <= kTitleCut ? cut : kTitleCut);
            Normalize(line);
        }
        return &line;
    }
    return nullptr;
}

PtrRing<XString>* TextCollector::Comments(uint16_t options) const {
    // Most declarations have nothing to take: no ring is made for them.
    bool fromLines = (options & kTakeComments) && !lines_.Empty();
    bool fromTitle = (options & kTitleAsComment) && title_.Length();
    if (!fromLines && !fromTitle) return nullptr;
    auto* ring = new (std::nothrow) PtrRing<XString>;
    if (!ring) return nullptr;
    if (options & kTakeComments) {
        for (auto* c = lines_.FirstCell(); c; c = lines_.NextCell(c)) {
            XString* copy = NewLine(*c->data);
            if (copy && !ring->Append(copy)) delete copy;
        }
    }
    if (ring->Empty() && (options & kTitleAsComment) && title_.Length()) {
        XString* copy = NewLine(title_);
        if (copy && !ring->Append(copy)) delete copy;
    }
    if (ring->Empty()) {
        delete ring;
        return nullptr;
    }
    return ring;
}

// --- ModelBuilder -------------------------------------------------------------------------------

ModelBuilder::ModelBuilder(Model* model, void** outSlot, bool noLookup, bool keepUnreferenced,
                           uint16_t options)
    : model_(model), outSlot_(outSlot), definitionCollector_(model), attributeCollector_(model),
      modelCollector_(model), noLookup_(noLookup), options_(options), keepUnreferenced_(keepUnreferenced),
      omitTag_(static_cast<uint16_t>(g_omitTagPreference)),
      freshModel_(model->Elements().Count() == 0 && model->ParamEntities().Count() == 0),
      stream_(NewStreamNumber()) {
    Push(kEmpty, nullptr);
}

ModelBuilder::~ModelBuilder() {
    Unwind();
    delete spareAttribute_;
}

void ModelBuilder::Unwind() {
    // What is still on the stack and belongs to no model goes with the builder.
    for (Entry& e : stack_) {
        if (e.kind == kNode) DeleteLoose(static_cast<ContentNode*>(e.object));
        if (e.kind == kAttribute) delete static_cast<Attribute*>(e.object);
    }
    stack_.clear();
}

void ModelBuilder::DeleteLoose(ContentNode* node) {
    if (node && !node->IsDefinition() && !node->Back()) delete node;
}

int ModelBuilder::GetPath(XString& text) {
    if (!damaged_) return TokenSink::GetPath(text);
    text = AppString(damage_.c_str());
    return 1;
}

void ModelBuilder::Damage(const char* what) {
    if (damaged_) return;
    damaged_ = true;
    damage_ = std::string("damaged model stream: ") + what + " at token " + std::to_string(tokens_);
}

bool ModelBuilder::Pop(Entry& entry) {
    if (stack_.empty()) {
        Damage("an entry taken that was never put");
        return false;
    }
    entry = stack_.back();
    stack_.pop_back();
    return true;
}

void* ModelBuilder::Top(EntryKind kind) {
    if (stack_.empty()) {
        Damage("a declaration without its begin");
        return nullptr;
    }
    const Entry& top = stack_.back();
    if (top.kind == kind) return top.object;
    if (top.kind != kEmpty) Damage("a token out of its declaration");
    return nullptr;
}

const XString& ModelBuilder::Text(const TokenEvent& event) {
    TokenText(model_->Syntax(), event, text_);
    return text_;
}

TextCollector& ModelBuilder::Innermost() {
    if (attributeCollector_.Active()) return attributeCollector_;
    if (definitionCollector_.Active()) return definitionCollector_;
    return modelCollector_;
}

int ModelBuilder::Put(TokenEvent& event) {
    ++tokens_;
    bool wasDamaged = damaged_;
    if (!finished_ && !damaged_) Handle(event);
    event.Consume();
    return damaged_ && !wasDamaged ? 0 : 1;
}

void ModelBuilder::Handle(const TokenEvent& event) {
    uint16_t code = event.code;
    if (skipMode_) {
        switch (code) {
        case kTokEnd:
        case kTokEndDeclarations:
        case kTokModelTitle:
        case kTokRootName:
        case kTokBeginParamRef:
        case kTokEndParamRef:
            break;
        default:
            return;
        }
    }
    switch (code) {
    case kTokUndefined:
        PushContent(kTypeNone);
        break;
    case kTokCdata:
        PushContent(kTypeCdata);
        break;
    case kTokPcdata:
        PushContent(kTypePcdata);
        break;
    case kTokEmpty:
        PushContent(kTypeEmpty);
        break;
    case kTokRcdata:
        PushContent(kTypeRcdata);
        break;
    case kTokAny:
        PushContent(kTypeAny);
        break;
    case kTokOneOrMore:
        MakeOccurrence(kTypeOneOrMore);
        break;
    case kTokZeroOrMore:
        MakeOccurrence(kTypeZeroOrMore);
        break;
    case kTokZeroOrOne:
        MakeOccurrence(kTypeZeroOrOne);
        break;
    case kTokReference:
    case kTokExclusionRef:
    case kTokInclusionRef: {
        const XString& name = Text(event);
        if (Nameless(name)) break;
        // In a model that had no definitions, every one is the builder's own and stands in the
        // list of its kind.
        RefNode* reference = model_->NewElementRef(name, freshModel_);
        if (reference)
            Push(kNode, reference);
        else
            Damage("a reference without a name");
        break;
    }
    case kTokGeneric:
        MakeGroup(kTypeGeneric, event.Value());
        break;
    case kTokSequence:
        MakeGroup(kTypeSequence, event.Value());
        break;
    case kTokSelection:
        MakeGroup(kTypeSelection, event.Value());
        break;
    case kTokAll:
        MakeGroup(kTypeAll, event.Value());
        break;
    case kTokExclusion:
        MakeGroup(kTypeExclusion, event.Value());
        break;
    case kTokInclusion:
        MakeGroup(kTypeInclusion, event.Value());
        break;
    case kTokBeginParamRef:
        BeginParamRef(Text(event));
        break;
    case kTokEndParamRef:
        EndParamRef(Text(event));
        break;
    case kTokBeginDefinition:
        inDeclaration_ = true;
        modelTitleFlag_ = false;
        omitTag_ = static_cast<uint16_t>(g_omitTagPreference);
        Push(kEmpty, nullptr);
        definitionCollector_.Begin();
        break;
    case kTokOmitTag:
        contentFlag_ = true;
        omitTag_ = event.Value();
        break;
    case kTokBeginContent:
        contentFlag_ = true;
        break;
    case kTokOpenNameList:
        Push(kEmpty, nullptr);
        break;
    case kTokDefinitionName:
        NameDefinition(Text(event));
        break;
    case kTokEndDefinition:
        EndDefinition();
        break;
    case kTokRootName: {
        const XString& name = Text(event);
        if (Nameless(name)) break;
        if (model_->GetElementDef(name)) model_->SetRoot(name);
        Push(kEmpty, nullptr);
        break;
    }
    case kTokBeginAttList: {
        inDeclaration_ = true;
        modelTitleFlag_ = false;
        Push(kEmpty, nullptr);
        AttList* list = model_->GetAttList(true, XString());
        if (!list) {
            Damage("no memory for an attribute list");
            break;
        }
        Push(kAttList, list);
        definitionCollector_.Begin();
        break;
    }
    case kTokElementMember:
        if (auto* list = static_cast<AttList*>(Top(kAttList))) {
            if (list->flagWord) {
                Damage("an element in a notation attribute list");
                break;
            }
            const XString& name = Text(event);
            if (Nameless(name)) break;
            DefNode* definition = MemberDefinition(name);
            // A member of a list that is still open (lists inside lists) has its list too,
            // though the link is set only when that list ends.
            if (definition && definition->Type() == kTypeElementDef && !definition->attList &&
                SetMark(definition, kMarkListMember))
                list->AddMember(definition);
        }
        break;
    case kTokNotationMember:
        if (auto* list = static_cast<AttList*>(Top(kAttList))) {
            if (!list->flagWord && !list->members.Empty()) {
                Damage("a notation in an element attribute list");
                break;
            }
            if (!list->flagWord) {
                model_->MoveAttListToNotations(list);
                list->flagWord = 1;
            }
            if (Notation* notation = model_->GetNotation(Text(event))) list->AddMember(notation);
        }
        break;
    case kTokAttributeName: {
        auto* attribute =
            spareAttribute_ ? std::exchange(spareAttribute_, nullptr) : new (std::nothrow) Attribute;
        if (!attribute) {
            Damage("no memory for an attribute");
            break;
        }
        attribute->name.Assign(Text(event));
        Push(kAttribute, attribute);
        attributeCollector_.Begin();
        break;
    }
    case kTokNotationValues:
    case kTokGroupValues:
        if (auto* a = static_cast<Attribute*>(Top(kAttribute)))
            a->declaredValue = code == kTokNotationValues ? kValueNotation : kValueNameGroup;
        break;
    case kTokNotationValue:
    case kTokGroupValue:
    case kTokDefaultValue:
        if (auto* a = static_cast<Attribute*>(Top(kAttribute))) {
            XString* value = NewLine(Text(event));
            PtrRing<XString>& ring = code == kTokDefaultValue ? a->defaultValues : a->allowedValues;
            if (value && !ring.Append(value)) delete value;
        }
        break;
    case kTokRequired:
    case kTokCurrent:
    case kTokConref:
    case kTokImplied:
    case kTokFixed:
        if (auto* a = static_cast<Attribute*>(Top(kAttribute))) {
            a->defaultKind = code == kTokRequired  ? kDefaultRequired
                             : code == kTokCurrent ? kDefaultCurrent
                             : code == kTokConref  ? kDefaultConref
                             : code == kTokImplied ? kDefaultImplied
                                                   : kDefaultFixed;
        }
        break;
    case kTokEndAttribute:
        EndAttribute();
        break;
    case kTokEndAttList:
        EndAttList();
        break;
    case kTokGeneralEntity:
    case kTokParamEntity:
    case kTokDefaultEntity: {
        inDeclaration_ = true;
        modelTitleFlag_ = false;
        XString name = code == kTokDefaultEntity ? AppString("#DEFAULT") : Text(event);
        bool parameter = code == kTokParamEntity;
        // Only the default entity has a name that begins with "#": an entity of such a name is
        // saved as the default entity, so it is read as that.
        if (name.Length() && name.Data()[0] == '#') {
            name = AppString("#DEFAULT");
            parameter = false;
        }
        KeepEntityNamesApart(name, parameter);
        // GetEntity gives an existing entity too: a new one is the one it appended.
        auto* last = model_->Entities().LastCell();
        Entity* entity = model_->GetEntity(name, parameter);
        if (model_->Entities().LastCell() == last) entity = nullptr;
        Push(entity ? kEntity : kEmpty, entity);
        definitionCollector_.Begin();
        definitionCollector_.SetName(name);
        break;
    }
    case kTokEntityText:
    case kTokEntityText + 1:
    case kTokEntityText + 2:
    case kTokEntityPiText:
        if (auto* entity = static_cast<Entity*>(Top(kEntity))) {
            entity->kind = static_cast<uint32_t>(kEntityText + (code - kTokEntityText));
            entity->text.Assign(Text(event));
            entity->hasText = 1;
        }
        break;
    case kTokEntityPublic:
    case kTokEntitySystem:
        if (auto* entity = static_cast<Entity*>(Top(kEntity))) {
            entity->kind = kEntityNone;
            if (code == kTokEntityPublic) {
                entity->publicId.Assign(Text(event));
                entity->hasPublic = 1;
            } else {
                entity->systemId.Assign(Text(event));
                entity->hasSystem = 1;
            }
        }
        break;
    case kTokSubdoc:
    case kTokExternalCdata:
    case kTokNdata:
    case kTokSdata:
        if (auto* entity = static_cast<Entity*>(Top(kEntity))) {
            entity->kind = code == kTokSubdoc          ? kEntitySubdoc
                           : code == kTokExternalCdata ? kEntityCdata
                           : code == kTokNdata         ? kEntityNdata
                                                       : kEntitySdata;
        }
        break;
    case kTokEntityNotation:
        if (auto* entity = static_cast<Entity*>(Top(kEntity)))
            entity->notation = model_->GetNotation(Text(event));
        break;
    case kTokDataAttributeName:
        if (auto* entity = static_cast<Entity*>(Top(kEntity))) {
            auto* attribute = new (std::nothrow) DataAttribute;
            if (!attribute) break;
            attribute->name.Assign(Text(event));
            if (!entity->dataAttributes.Append(attribute)) delete attribute;
        }
        break;
    case kTokDataAttributeValue:
        if (auto* entity = static_cast<Entity*>(Top(kEntity))) {
            auto* last = entity->dataAttributes.LastCell();
            XString* value = last ? NewLine(Text(event)) : nullptr;
            if (value && !last->data->values.Append(value)) delete value;
        }
        break;
    case kTokEndEntity:
        EndEntity();
        break;
    case kTokNotation: {
        inDeclaration_ = true;
        modelTitleFlag_ = false;
        const XString& name = Text(event);
        Notation* notation = model_->GetNotation(name);
        Push(notation ? kNotation : kEmpty, notation);
        definitionCollector_.Begin();
        definitionCollector_.SetName(name);
        break;
    }
    case kTokNotationPublic:
    case kTokNotationSystem:
        if (auto* notation = static_cast<Notation*>(Top(kNotation))) {
            if (code == kTokNotationPublic) {
                notation->publicId.Assign(Text(event));
                notation->hasPublic = 1;
            } else {
                notation->systemId.Assign(Text(event));
                notation->hasSystem = 1;
            }
        }
        break;
    case kTokEndNotation:
        EndNotation();
        break;
    case kTokBeginModelTitle:
        inDeclaration_ = true;
        if (modelTitleFlag_) modelCollector_.Begin();
        modelTitleFlag_ = false;
        break;
    case kTokEndModelTitle:
        inDeclaration_ = false;
        if (modelCollector_.Active()) {
            const XString& title = modelCollector_.Title(options_);
            if (title.Length()) model_->SetTitle(title);
            if (PtrRing<XString>* comments = modelCollector_.Comments(options_)) {
                DeleteLines(model_->comments);
                model_->comments = comments;
            }
            modelCollector_.End();
        }
        break;
    case kTokBeginComment:
        Innermost().BeginComment();
        break;
    case kTokCommentText:
        Innermost().AddCommentText(Text(event));
        break;
    case kTokEndComment:
        Innermost().Flush();
        break;
    case kTokTitle:
    case kTokModelTitle:
        Innermost().SetTitle(Text(event));
        break;
    case kTokEnd:
        EndOfStream();
        break;
    default:
        if (code >= kTokValueCdata && code <= kTokValueIdrefs) {
            if (auto* a = static_cast<Attribute*>(Top(kAttribute))) a->declaredValue = DeclaredValueOf(code);
        }
        break;
    }
}

bool ModelBuilder::Nameless(const XString& name) {
    if (name.Length() != name.PrefixLength(model_->Syntax()->peMarker)) return false;
    Damage("a definition without a name");
    return true;
}

void ModelBuilder::PushContent(int type) {
    ContentNode* node = model_->NewContentNode(static_cast<NodeType>(type));
    if (node)
        Push(kNode, node);
    else
        Damage("no memory for a node");
}

void ModelBuilder::MakeOccurrence(int type) {
    Entry item;
    if (!Pop(item)) return;
    if (item.kind != kNode || static_cast<ContentNode*>(item.object)->IsDefinition()) {
        stack_.push_back(item);
        Damage("an occurrence without its item");
        return;
    }
    ContentNode* occurrence = model_->NewOccurrenceNode(static_cast<NodeType>(type));
    if (!occurrence) {
        stack_.push_back(item);
        Damage("no memory for a node");
        return;
    }
    auto* node = static_cast<ContentNode*>(item.object);
    occurrence->AppendChild(node);
    // An occurrence after a parameter-entity reference applies to the whole reference.
    if (node->Type() == kTypeRefEnd && !stack_.empty() && stack_.back().kind == kNode) {
        auto* inner = static_cast<ContentNode*>(stack_.back().object);
        if (!inner->IsDefinition()) {
            stack_.pop_back();
            node->InsertBefore(inner);
            if (!stack_.empty() && stack_.back().kind == kNode) {
                auto* begin = static_cast<ContentNode*>(stack_.back().object);
                if (begin->Type() == kTypeRefBegin && MarkerDefinition(begin) == MarkerDefinition(node)) {
                    stack_.pop_back();
                    inner->InsertBefore(begin);
                }
            }
        }
    }
    Push(kNode, occurrence);
}

void ModelBuilder::MakeGroup(int type, uint16_t members) {
    ContentNode* group = model_->NewGroupNode(static_cast<NodeType>(type));
    if (!group) {
        Damage("no memory for a node");
        return;
    }
    std::vector<ContentNode*>& taken = groupTaken_;
    std::vector<DefNode*>& openEnds = groupOpenEnds_; // end markers taken whose begin marker was not
    taken.clear();
    openEnds.clear();
    uint16_t counted = 0;
    while (counted < members) {
        if (stack_.empty() || stack_.back().kind != kNode ||
            static_cast<ContentNode*>(stack_.back().object)->IsDefinition()) {
            for (ContentNode* n : taken) // put back what was taken
                Push(kNode, n);
            delete group;
            Damage("a group with more members than items");
            return;
        }
        auto* node = static_cast<ContentNode*>(stack_.back().object);
        stack_.pop_back();
        taken.push_back(node);
        if (node->Type() == kTypeRefEnd) {
            openEnds.push_back(MarkerDefinition(node));
        } else if (node->Type() == kTypeRefBegin) {
            if (!openEnds.empty() && openEnds.back() == MarkerDefinition(node)) openEnds.pop_back();
        } else {
            ++counted;
        }
    }
    if (!openEnds.empty() && !stack_.empty() && stack_.back().kind == kNode) {
        auto* below = static_cast<ContentNode*>(stack_.back().object);
        if (below->Type() == kTypeRefBegin && MarkerDefinition(below) == openEnds.back()) {
            stack_.pop_back();
            taken.push_back(below);
        }
    }
    // Each member goes after the one before, as AppendChild puts it, without walking the
    // group's members again for each: groups of hundreds are common.
    TreeNode* last = group->LastChild();
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        if (!*it) continue;
        if (last)
            last->SetSiblingLink(*it);
        else
            group->SetChildLink(*it);
        for (last = *it; last->Next(); last = last->Next()) {
        }
    }
    Push(kNode, group);
}

DefNode* ModelBuilder::MemberDefinition(const XString& name) {
    // Finding a definition places it again. In a fresh model every definition with content was
    // declared by the stream, and the end of the stream puts those in declaration order in front
    // of all others, which keep their order among themselves: placing one of them here could
    // change nothing.
    if (freshModel_ && !model_->IsParamEntityName(name)) {
        DefNode* definition = model_->Elements().FindByName(name, model_->Syntax()->generalNames);
        if (definition && definition->FirstContent()) return definition;
    }
    return model_->GetElementDef(name);
}

RefNode* ModelBuilder::NewMarker(const XString& name, int type) {
    XString marked(model_->Syntax()->percent);
    marked.Append(name);
    if (Nameless(marked)) return nullptr;
    RefNode* marker = model_->NewParamEntityRef(marked, freshModel_);
    if (!marker) {
        Damage("no memory for a node");
        return nullptr;
    }
    marker->SetType(static_cast<NodeType>(type));
    Push(kNode, marker);
    return marker;
}

void ModelBuilder::BeginParamRef(const XString& name) {
    if (!noLookup_ && refDepth_ == 0 && !inDeclaration_ && !skipMode_) {
        Entity* entity = model_->FindEntity(name, true);
        if (entity && !entity->hasText) {
            skipMode_ = true;
            skipped_ = entity;
        }
    }
    if (refDepth_ < INT16_MAX) ++refDepth_;
    if (contentFlag_ && !skipMode_) NewMarker(name, kTypeRefBegin);
}

void ModelBuilder::EndParamRef(const XString& name) {
    if (refDepth_ > 0) --refDepth_;
    if (skipMode_) {
        if (refDepth_ == 0) {
            if (skipped_ && !model_->ExternalParamEntities().Find(skipped_))
                model_->AddExternalParamEntity(skipped_, nullptr);
            skipMode_ = false;
            skipped_ = nullptr;
        }
        return;
    }
    if (contentFlag_) NewMarker(name, kTypeRefEnd);
}

void ModelBuilder::NameDefinition(const XString& name) {
    contentFlag_ = false;
    if (Nameless(name)) return;
    Entry top;
    if (!Pop(top)) return;
    bool parameter = model_->IsParamEntityName(name);
    if (top.kind == kNode && static_cast<ContentNode*>(top.object)->IsDefinition()) {
        // Another name of an element declaration that names several: it gets a copy.
        auto* previous = static_cast<DefNode*>(top.object);
        DefNode* definition = parameter ? nullptr : model_->GetElementDef(name);
        if (!definition) {
            stack_.push_back(top);
            Damage("a second name that is no element name");
            return;
        }
        if (definition != previous) {
            while (ContentNode* old = definition->FirstContent()) {
                old->Detach();
                delete old;
            }
            for (ContentNode* c = previous->FirstContent(); c; c = c->NextContent())
                if (ContentNode* copy = c->DeepCopy()) definition->AppendChild(copy);
            if (!definition->comments) definition->CopyCommentsFrom(previous->comments);
            // Through the setter, which keeps the start tag of declared content from being omitted.
            definition->SetOmitTag(previous->omitTag);
            definition = model_->GetElementDef(name); // placed among those with content
            if (definition) holdingParamRefs_.push_back(definition);
            // A title of white space, from a name of white space, is saved as none: the title
            // the comment lines give then, as when the model is opened again.
            if (definition && Unsaved(definition->title) && definition->comments &&
                (options_ & kCommentAsTitle))
                if (const XString* title = definitionCollector_.LineTitle(*definition->comments))
                    GiveDeclaredTitle(definition, *title);
        }
        Declared(definition, false);
        Push(kNode, definition);
        return;
    }
    if (top.kind != kNode && top.kind != kEmpty) {
        stack_.push_back(top);
        Damage("a definition name out of its declaration");
        return;
    }
    // The content: the popped item and the items below it down to the nearest empty marker.
    std::vector<ContentNode*>& content = definitionContent_;
    content.clear();
    if (top.kind == kNode) {
        content.push_back(static_cast<ContentNode*>(top.object));
        for (;;) {
            Entry below;
            if (!Pop(below)) {
                for (ContentNode* n : content)
                    DeleteLoose(n);
                return;
            }
            if (below.kind == kEmpty) break;
            auto* node = static_cast<ContentNode*>(below.object);
            if (below.kind != kNode || node->IsDefinition()) {
                stack_.push_back(below);
                for (ContentNode* n : content)
                    DeleteLoose(n);
                Damage("content without its definition's begin");
                return;
            }
            content.push_back(node);
        }
    }
    DefNode* definition = parameter ? model_->GetParamEntityDef(name) : model_->GetElementDef(name);
    if (!definition) {
        for (ContentNode* n : content)
            DeleteLoose(n);
        Damage("a definition without a name");
        return;
    }
    Declared(definition, parameter);
    if (!parameter && !model_->Root()) model_->SetRoot(definition->name);
    if (!definition->comments) definition->comments = definitionCollector_.Comments(options_);
    GiveDeclaredTitle(definition, definitionCollector_.Title(options_));
    if (Unsaved(definition->title)) GiveDeclaredTitle(definition, TitleWhenReopened(definitionCollector_));
    bool first = definition->FirstContent() == nullptr;
    for (ContentNode* node : content) { // popped last-pushed first
        if (!first) {
            DeleteLoose(node);
        } else if (ContentNode* head = definition->FirstContent()) {
            head->InsertBefore(node);
        } else {
            definition->AppendChild(node);
        }
    }
    if (first && !content.empty()) {
        // Placed again now that it has content. The name finds the same definition unless the
        // model already held names that its comparer now finds equal: only a fresh model is
        // spared the search.
        if (freshModel_)
            definition = model_->PlaceAgain(definition, parameter);
        else
            definition = parameter ? model_->GetParamEntityDef(name) : model_->GetElementDef(name);
    }
    Push(kEmpty, nullptr);
    Push(kNode, definition);
    if (FoldReferences(definition)) holdingParamRefs_.push_back(definition);
    Simplify(definition);
    if (!parameter) definition->SetOmitTag(omitTag_);
}

// A declared title goes before the one a definition made here took from its name when only a
// reference had named it so far. Otherwise who keeps the title would depend on whether a
// reference came before the declaration, and a saved model, which declares definitions in
// another order than their references come, would open with other titles.
void ModelBuilder::FreeTitle(const XString& title, const DefNode* taker) {
    if (!freshModel_) return; // the titles of a model's own definitions stay
    ModelDefList& list = model_->ListOf(taker);
    DefNode* holder = list.FindByTitle(title, model_->Syntax()->titles);
    if (!holder || holder == taker || HasMark(holder, kMarkDeclared)) return;
    SetDefinitionTitle(holder, model_->NewDefinitionTitle(holder->name, holder->Type() == kTypeParamDef));
}

bool ModelBuilder::Unsaved(const XString& title) const {
    return (options_ & kTakeTitles) && title.SpanLength(model_->Syntax()->whiteSpace) == title.Length();
}

const XString& ModelBuilder::TitleWhenReopened(const TextCollector& collector) const {
    return collector.Title(options_ & ~kTakeTitles);
}

void ModelBuilder::GiveDeclaredTitle(DefNode* definition, const XString& title) {
    if (!title.Length() || SameUnits(title, definition->title)) return;
    FreeTitle(title, definition);
    SetDefinitionTitle(definition, title);
}

void ModelBuilder::SetDefinitionTitle(DefNode* definition, const XText& title) {
    if (definition->Type() == kTypeParamDef)
        model_->SetParamEntityTitle(definition, title, false);
    else
        model_->SetElementTitle(definition, title, false);
}

bool ModelBuilder::HasMark(const DefNode* definition, uint8_t mark) const {
    return definition->markStream == stream_ && (definition->streamMarks & mark);
}

bool ModelBuilder::SetMark(DefNode* definition, uint8_t mark) {
    if (definition->markStream != stream_) {
        definition->markStream = stream_;
        definition->streamMarks = 0;
    } else if (definition->streamMarks & mark) {
        return false;
    }
    definition->streamMarks |= mark;
    return true;
}

void ModelBuilder::Declared(DefNode* definition, bool parameter) {
    if (SetMark(definition, kMarkDeclared))
        (parameter ? declaredParams_ : declaredElements_).push_back(definition);
}

void ModelBuilder::PutInDeclarationOrder() {
    for (bool parameter : {false, true}) {
        ModelDefList& list = parameter ? model_->ParamEntities() : model_->Elements();
        DefNode* after = nullptr;
        for (DefNode* d : parameter ? declaredParams_ : declaredElements_) {
            // A file's definitions mostly come in the order they are saved in: each is then
            // already where it goes and is left alone.
            if ((after ? DefList::After(after) : list.Head()) != d) {
                if (!list.Contains(d)) continue;
                list.Lift(d);
                list.Insert(d, after);
            }
            after = d;
        }
    }
}

void ModelBuilder::EndDefinition() {
    inDeclaration_ = false;
    contentFlag_ = false;
    Entry top;
    if (!Pop(top)) return;
    if (top.kind != kNode || !static_cast<ContentNode*>(top.object)->IsDefinition()) {
        stack_.push_back(top);
        Damage("a definition end without its name");
        return;
    }
    auto* definition = static_cast<DefNode*>(top.object);
    if (definition->Type() == kTypeElementDef) definition->SetOmitTag(omitTag_);
    omitTag_ = static_cast<uint16_t>(g_omitTagPreference);
    Entry marker;
    if (!Pop(marker)) return;
    if (marker.kind != kEmpty) {
        stack_.push_back(marker);
        Damage("a definition end without its begin");
        return;
    }
    definitionCollector_.End();
}

void ModelBuilder::EndAttribute() {
    Entry top, below;
    if (!Pop(top)) return;
    if (top.kind != kAttribute) {
        stack_.push_back(top);
        Damage("an attribute end without its begin");
        return;
    }
    auto* attribute = static_cast<Attribute*>(top.object);
    if (!Pop(below)) {
        delete attribute;
        return;
    }
    if (below.kind != kAttList) {
        delete attribute;
        stack_.push_back(below);
        Damage("an attribute outside an attribute list");
        return;
    }
    auto* list = static_cast<AttList*>(below.object);
    attribute->title.Assign(attributeCollector_.Title(options_));
    // Where sharing gives it the title its name gives instead of its own.
    if (Unsaved(attribute->name) && model_->SharingTitlesByName(*attribute))
        attribute->title.Assign(TitleWhenReopened(attributeCollector_));
    // Most attributes are the same as a shared one, which takes their place: looked for before
    // the comment lines are taken, and the attribute read is kept for the next one.
    if (Attribute* shared = model_->SharedReplacement(*attribute)) {
        model_->AddAttributeToList(&shared, list);
        KeepSpare(attribute);
    } else {
        attribute->comments = attributeCollector_.Comments(options_);
        if (!model_->AddAttributeToList(&attribute, list)) {
            // Shared but refused by its list (whose attribute of that name came first): no file
            // keeps it, and among the shared ones its title would clash with later attributes'
            // titles as it never does once the model is saved and opened again.
            if (!model_->SharedAttributes().Find(attribute))
                delete attribute;
            else
                model_->DropUnlistedAttribute(attribute);
        }
    }
    Push(kAttList, list);
    attributeCollector_.End();
}

void ModelBuilder::KeepSpare(Attribute* attribute) {
    if (spareAttribute_) {
        delete attribute;
        return;
    }
    // As a new one: every field as a new attribute has it. One fresh attribute, made once, serves
    // every reset instead of one made and freed for each.
    static const Attribute kFresh;
    attribute->Assign(kFresh);
    spareAttribute_ = attribute;
}

void ModelBuilder::DropAttList(AttList* list) {
    if (list->flagWord != 0)
        model_->RemoveNotationAttList(list);
    else
        model_->RemoveElementAttList(list);
    // No file keeps the attributes of a list without members: those that no other list holds
    // leave the shared ones, where their titles would clash with later attributes' titles as
    // they never do once the model is saved and opened again.
    // (The list is out of the model's lists already; its own ring only points at them.)
    size_t shared = model_->SharedAttributes().Count();
    for (auto* c = list->attributes.FirstCell(); c; c = list->attributes.NextCell(c))
        model_->DropUnlistedAttribute(c->data);
    delete list;
    if (model_->SharedAttributes().Count() != shared) RetitleUnsavedAttributes();
}

void ModelBuilder::RetitleUnsavedAttributes() {
    // An attribute named by white space whose comment title clashed took its name's title,
    // which is saved as none. What it clashed with may have been one of those just gone: no
    // file keeps them, so reopened it takes the comment title. It takes it now, before later
    // attributes' titles are decided.
    if (!(options_ & kCommentAsTitle)) return;
    const PtrRing<Attribute>& attributes = model_->SharedAttributes();
    for (auto* c = attributes.FirstCell(); c; c = attributes.NextCell(c)) {
        Attribute* attribute = c->data;
        if (!attribute->comments || !Unsaved(attribute->title)) continue;
        const XString* title = attributeCollector_.LineTitle(*attribute->comments);
        if (title && !model_->FindAttributeByTitle(*title)) attribute->title.Assign(*title);
    }
}

// Titles are decided and attributes shared in the order of the stream; a file keeps the lists in
// its own order (element lists before notation lists, an outer list before the lists begun inside
// it). Where those differ, an attribute whose title a file saves as none can be decided otherwise
// once reopened: it takes its comment line's title from the one holding it; without a title it
// shares an equal attribute read before it; and where a later list holds it, its comment line's
// title can keep it from sharing itself there. So all of that is decided again here as reading
// the saved model decides it.
void ModelBuilder::DecideAttributesAsReopened(bool numberedAsSaved) {
    if (!freshModel_) return;
    const PtrRing<Attribute>& shared = model_->SharedAttributes();
    // Only names of white space give such titles (also numbered, which a file saves trimmed).
    bool unsaved = false;
    for (auto* c = shared.FirstCell(); c && !unsaved; c = shared.NextCell(c))
        unsaved = Unsaved(c->data->name) || Unsaved(c->data->title);
    if (!unsaved) return;
    whiteSpaceDecided_ = true;
    // What reading gives each attribute wherever a list holds it: its title as saved (none for
    // white space, any other normalised) and its comment line's title.
    struct Read {
        XString title, line;
        bool kept = false; // taken as itself in a list
    };
    std::unordered_map<Attribute*, Read> reads;
    std::vector<Attribute*> order;
    // Each list's attributes in the order a file keeps them.
    auto eachListed = [this](auto visit) {
        for (const PtrRing<AttList>* lists : {&model_->ElementAttLists(), &model_->NotationAttLists()})
            for (auto* l = lists->FirstCell(); l; l = lists->NextCell(l))
                for (auto* c = l->data->attributes.FirstCell(); c; c = l->data->attributes.NextCell(c))
                    visit(c);
    };
    eachListed([&](PtrRing<Attribute>::Cell* c) {
        auto [place, first] = reads.try_emplace(c->data);
        if (!first) return;
        Attribute* attribute = c->data;
        order.push_back(attribute);
        Read& read = place->second;
        if (!Unsaved(attribute->title)) {
            read.title.Assign(attribute->title);
            model_->Syntax()->NormalizeWhiteSpace(read.title, true, true, true);
        }
        if (attribute->comments && (options_ & kCommentAsTitle))
            if (const XString* line = attributeCollector_.LineTitle(*attribute->comments))
                read.line.Assign(*line);
    });
    const XSCmp* titles = model_->Syntax()->titles;
    std::vector<Attribute*> decided; // in the order read: the first equal one is shared
    auto holder = [&](const XText& title) -> Attribute* {
        for (Attribute* a : decided)
            if (a->title.Equals(titles, title)) return a;
        return nullptr;
    };
    // An attribute that a later list reads as another one: added to the shared ones once all
    // titles are decided, so that sharing finds none of its title.
    std::vector<std::pair<Attribute*, Attribute*>> copies; // and the attribute copied
    eachListed([&](PtrRing<Attribute>::Cell* c) {
        Attribute* attribute = c->data;
        Read& read = reads[attribute];
        XString title(read.title.Length() ? read.title : read.line);
        // What sharing makes of the title read (as the model's sharing does among those read).
        Attribute* sharedWith = nullptr;
        auto titleFromName = [&] {
            bool hasTitle = title.Length() != 0;
            Attribute* found = holder(hasTitle ? title : attribute->name);
            bool agree = false;
            Attribute* match = nullptr;
            if (found && model_->SameAttribute(*found, *attribute)) {
                match = found;
                agree = true;
            } else {
                for (Attribute* a : decided)
                    if (model_->SameAttribute(*a, *attribute)) {
                        match = a;
                        agree = a->title.Equals(titles, title);
                        break;
                    }
            }
            sharedWith = match && (agree || !hasTitle) ? match : nullptr;
            return !sharedWith && (!hasTitle || found);
        };
        bool fromName = titleFromName();
        if (fromName && Unsaved(attribute->name)) {
            title.Assign(read.line);
            fromName = titleFromName();
        }
        if (sharedWith) {
            c->data = sharedWith;
            return;
        }
        if (fromName) {
            model_->TitleFromName(title, attribute->name, false);
            constexpr int kSerials = 1000000; // as many as a title is ever numbered
            for (int n = 0; holder(title) && n < kSerials;)
                n = Model::AppendSerial(title, n, true);
            // Numbered, a name of white space gives a title that a file saves trimmed ("-002"):
            // read back, it is that title unless another holds it, or an equal attribute holding
            // it is shared.
            XString saved(title);
            model_->Syntax()->NormalizeWhiteSpace(saved, true, true, true);
            if (numberedAsSaved && saved.Length() && !SameUnits(saved, title)) {
                XString numbered(title);
                title.Assign(saved);
                if (titleFromName()) title.Assign(numbered);
                if (sharedWith) {
                    c->data = sharedWith;
                    return;
                }
            }
        }
        Attribute* taker = attribute;
        if (read.kept) {
            // (Without a title, as an attribute without a name has, it stays shared.)
            if (!title.Length()) return;
            taker = new (std::nothrow) Attribute(*attribute);
            if (!taker) return;
            copies.emplace_back(taker, attribute);
            c->data = taker;
        }
        read.kept = true;
        taker->title.Assign(title);
        decided.push_back(taker);
    });
    for (Attribute* attribute : order)
        if (!reads[attribute].kept) model_->DropUnlistedAttribute(attribute);
    // Every shared attribute has its own title now: sharing keeps each copy as it is.
    for (auto& [copy, original] : copies) {
        Attribute* taken = copy;
        bool added = model_->ShareAttribute(&taken, false);
        if (added && taken == copy) continue;
        eachListed([&, copy = copy, original = original](PtrRing<Attribute>::Cell* c) {
            if (c->data == copy) c->data = added ? taken : original;
        });
        if (!added) delete copy;
    }
}

void ModelBuilder::EndAttList() {
    inDeclaration_ = false;
    Entry top;
    if (!Pop(top)) return;
    if (top.kind != kAttList) {
        stack_.push_back(top);
        Damage("an attribute list end without its begin");
        return;
    }
    auto* list = static_cast<AttList*>(top.object);
    bool notations = list->flagWord != 0;
    if (list->members.Empty()) {
        DropAttList(list);
    } else {
        if (notations)
            list->SetNotationMemberLinks();
        else
            list->SetElementMemberLinks();
        list->flagWord = 0;
        const XString& title = definitionCollector_.Title(options_);
        if (title.Length()) model_->RenameAttList(list, title, false);
        DeleteLines(list->comments);
        list->comments = definitionCollector_.Comments(options_);
        if (notations) model_->RelinkNotationAttLists();
    }
    definitionCollector_.End();
    Entry marker;
    if (Pop(marker) && marker.kind != kEmpty) {
        stack_.push_back(marker);
        Damage("an attribute list end without its begin");
    }
}

// The source's parser has already folded every name its syntax folds: two entity names that
// still differ, though only in case, are two entities (a DTD whose SGML declaration keeps entity
// names as written, a model file saved so). A model that would find them equal compares entity
// names with their case from then on, so that neither declaration is lost.
void ModelBuilder::KeepEntityNamesApart(const XString& name, bool parameter) {
    if (model_->EntityCaseSensitive()) return;
    Entity* found = model_->FindEntity(name, parameter);
    if (found && !SameUnits(found->name, name))
        model_->SetCaseSensitivity(model_->GeneralCaseSensitive(), true);
}

// Ends an entity or notation declaration: the object takes a title no other object of its kind
// has (`give` sets it unless it is taken), and the comments.
template <class Object, class GiveTitle>
void ModelBuilder::EndTitled(EntryKind kind, const char* damage, GiveTitle give) {
    inDeclaration_ = false;
    Entry top;
    if (!Pop(top)) return;
    if (top.kind != kind && top.kind != kEmpty) {
        stack_.push_back(top);
        Damage(damage);
        return;
    }
    if (auto* object = static_cast<Object*>(top.object)) {
        auto offer = [&](const XString& title) {
            if (title.Length() && !SameUnits(title, object->title)) give(object, title);
        };
        offer(definitionCollector_.Title(options_));
        if (Unsaved(object->title)) offer(TitleWhenReopened(definitionCollector_));
        if (PtrRing<XString>* comments = definitionCollector_.Comments(options_)) {
            DeleteLines(object->comments);
            object->comments = comments;
        }
    }
    definitionCollector_.End();
}

void ModelBuilder::EndEntity() {
    // Through the model, which finds entities by title: a title set past it could not be found.
    EndTitled<Entity>(kEntity, "an entity end without its begin", [this](Entity* entity, const XString& t) {
        if (Entity* holder = model_->FindEntityByTitle(t); holder && holder != entity) return;
        model_->RenameEntity(entity, entity->name, t);
    });
}

void ModelBuilder::EndNotation() {
    EndTitled<Notation>(kNotation, "a notation end without its begin",
                        [this](Notation* notation, const XString& t) {
                            Notation* holder = model_->FindNotationByTitle(t);
                            if (!holder || holder == notation) notation->title.Assign(t);
                        });
}

bool ModelBuilder::FoldReferences(DefNode* definition) {
    std::vector<ContentNode*>& ends = foldEnds_;
    ends.clear();
    bool holds = false;
    for (ContentNode* n = NextInContent(definition, definition); n; n = NextInContent(n, definition)) {
        if (n->Type() == kTypeRefEnd) ends.push_back(n);
        holds = holds || n->Type() == kTypeParamRef;
    }
    for (ContentNode* end : ends) {
        auto* previous = static_cast<ContentNode*>(end->PrevSibling());
        if (previous && previous->Kind() == kKindDeclared) {
            end->Detach();
            delete end;
            continue;
        }
        DefNode* target = MarkerDefinition(end);
        int between = 0;
        ContentNode* begin = nullptr;
        for (ContentNode* p = previous; p; p = static_cast<ContentNode*>(p->PrevSibling())) {
            if (p->Type() == kTypeRefBegin && MarkerDefinition(p) == target) {
                begin = p;
                break;
            }
            ++between;
        }
        if (!begin || between != 1) continue;
        ContentNode* expansion = begin->NextContent();
        expansion->Detach();
        if (target && !target->FirstContent() && !expansion->IsDefinition()) {
            target->AppendChild(expansion);
            holdingParamRefs_.push_back(target); // it may hold references of its own
        } else {
            delete expansion;
        }
        begin->Detach();
        delete begin;
        end->SetType(kTypeParamRef);
        holds = true;
    }
    return holds;
}

void ModelBuilder::Simplify(ContentNode* top) {
    std::vector<ContentNode*>& pending = simplifyPending_;
    pending.assign(1, top);
    while (!pending.empty()) {
        ContentNode* node = pending.back();
        pending.pop_back();
        if (!node->HasOwnChildren()) continue;
        DropMarkers(node);
        for (ContentNode* child = node->FirstContent(); child;) {
            ContentNode* next = child->NextContent();
            if (IsOccurrence(child->Type())) {
                DropMarkers(child);
                ContentNode* first = child->FirstContent();
                while (first && IsOccurrence(first->Type())) {
                    DropMarkers(first);
                    if (!first->RemoveKeepChildren()) break;
                    if (first->Type() != child->Type()) child->SetType(kTypeZeroOrMore);
                    delete first;
                    first = child->FirstContent();
                }
                if (!first) {
                    // Applied to nothing but a reference's markers: a file cannot hold it.
                    child->Detach();
                    delete child;
                    child = next;
                    continue;
                }
                if (first->Type() == kTypePcdata) {
                    ContentNode* firstKept = first;
                    if (child->RemoveKeepChildren()) {
                        delete child;
                        child = firstKept;
                        continue; // looked at again in its new place
                    }
                }
            }
            if (!child->IsReference()) pending.push_back(child);
            child = next;
        }
    }
}

void ModelBuilder::EndOfStream() {
    finished_ = true;
    void* handedOut = nullptr;
    if (outSlot_) {
        Entry top{kEmpty, nullptr};
        if (!stack_.empty()) {
            top = stack_.back();
            stack_.pop_back();
        }
        *outSlot_ = handedOut = top.object;
    }
    // A list the stream left open without members goes as one it ended would: no file keeps it.
    for (Entry& e : stack_)
        if (e.kind == kAttList && static_cast<AttList*>(e.object)->members.Empty()) {
            DropAttList(static_cast<AttList*>(e.object));
            e = {kEmpty, nullptr};
        }
    // Unwound before definitions go: the stack may still name one that is deleted below.
    Unwind();
    DecideAttributesAsReopened(false);
    // The definitions stand in the order of their declarations, whether they have content or
    // not: what was saved opens and saves again the same.
    PutInDeclarationOrder();
    declaredElements_.clear();
    declaredParams_.clear();
    model_->ParamEntities().ClearMarks();
    // One walk finds both the parameter-entity references (the used mark) and any other
    // reference that names a parameter-entity definition (Model::IsReferenced's answer). When
    // nothing is removed only the first count: the walk then leaves the definitions that
    // element references name untouched.
    PtrSet<DefNode> referenced;
    auto take = [&](RefNode* n) {
        DefNode* definition = n->Definition();
        if (!definition) return;
        if (n->Type() == kTypeParamRef) definition->mark = 1;
        if (!keepUnreferenced_ && definition->Type() == kTypeParamDef) referenced.Insert(definition);
    };
    // The references are taken in the order walked, a few behind the walk, whose look at each
    // asks for the definition it names: in a large model each lies anywhere, and taken at once
    // each was a miss.
    constexpr size_t kBehind = 16;
    RefNode* waiting[kBehind];
    size_t walked = 0, taken = 0;
    auto visit = [&](DefNode* d) {
        for (ContentNode* n = NextInContent(d, d); n; n = NextInContent(n, d)) {
            if (keepUnreferenced_ ? n->Type() != kTypeParamRef : !n->IsReference()) continue;
            auto* reference = static_cast<RefNode*>(n);
            if (TreeNode* named = reference->FirstChild()) __builtin_prefetch(named);
            if (walked - taken == kBehind) take(waiting[taken++ % kBehind]);
            waiting[walked++ % kBehind] = reference;
        }
    };
    if (freshModel_ && keepUnreferenced_) {
        // Every definition is the stream's own: parameter-entity references stand only in those
        // whose content was seen to hold one when it was built.
        for (DefNode* d : holdingParamRefs_)
            visit(d);
    } else {
        for (ModelDefList* list : {&model_->Elements(), &model_->ParamEntities()})
            for (DefNode* d = list->Head(); d; d = DefList::After(d))
                visit(d);
    }
    while (taken < walked)
        take(waiting[taken++ % kBehind]);
    holdingParamRefs_.clear();
    if (!keepUnreferenced_) {
        for (DefNode* d = model_->ParamEntities().Head(); d;) {
            DefNode* next = DefList::After(d);
            if (!d->FirstContent() && !d->mark && d != handedOut && !referenced.Contains(d)) {
                model_->ParamEntities().Remove(d);
                delete d;
            }
            d = next;
        }
    }
    for (DefNode* d = model_->ParamEntities().Head(); d; d = DefList::After(d)) {
        XString bare(d->name);
        bare.Remove(0, bare.PrefixLength(model_->Syntax()->peMarker));
        for (Entity* entity : model_->FindEntities(bare, true)) {
            model_->SetParamEntityTitle(d, entity->title, false);
            if (entity->comments && !d->comments) d->CopyCommentsFrom(entity->comments);
            model_->RemoveEntity(entity);
            delete entity;
        }
    }
    model_->SetRoot(XString());
    model_->SetModified(true);
    // Deciding titles as reopened once is not always enough: a title numbered from a name of
    // white space is saved trimmed, and read back it can clash, or not, where it did not before.
    // Where the saved model would open otherwise, the titles are decided again, each numbered one
    // as it is read back. Only then: a file that opens as it was saved keeps every title it has.
    if (whiteSpaceDecided_ && !reopening_ && !ReopensAlike()) DecideAttributesAsReopened(true);
}

namespace {

// The model as a model file saves it (the root name and every definition); false when the memory
// sink's limit cut it short.
bool SavedUnits(Model& model, std::vector<uint16_t>* units) {
    const int32_t documentType = model.documentTypeFlag, allDefinitions = model.allDefinitionsFlag;
    model.documentTypeFlag = model.allDefinitionsFlag = 1;
    ModelTokenSource source(&model, true);
    MemoryTokenSink sink;
    PumpStateFactory engine(model.Syntax());
    TokenPump pump(&engine, &source, &sink, nullptr, model.Syntax());
    pump.Run(nullptr);
    model.documentTypeFlag = documentType;
    model.allDefinitionsFlag = allDefinitions;
    if (sink.Overflowed()) return false;
    units->resize(sink.UnitCount());
    size_t count = units->size();
    sink.CopyUnits(units->data(), &count);
    return true;
}

} // namespace

bool ModelBuilder::ReopensAlike() {
    // A save cut short by the sink's limit tells nothing: the titles stay as decided.
    std::vector<uint16_t> saved, again;
    if (!SavedUnits(*model_, &saved)) return true;
    Model reopened;
    reopened.Undo()->SuspendAndClear();
    MemoryTokenSource source;
    source.SetUnits(saved.data(), saved.size());
    ModelBuilder builder(&reopened, nullptr, noLookup_, keepUnreferenced_, options_);
    builder.reopening_ = true;
    PumpStateFactory engine(reopened.Syntax());
    TokenPump pump(&engine, &source, &builder, nullptr, reopened.Syntax());
    pump.Run(nullptr);
    return !SavedUnits(reopened, &again) || again == saved;
}
