/*
 * Turns a model into a stream of tokens made of 16-bit units, one object at a time. A read takes
 * the next token from the queue; when the queue has run dry, Fill moves a stage machine on until
 * something has been queued or the stages are over. The header stage has to come first: it sets
 * the marks and the element order that the element and attribute list stages depend on. Inside an
 * object the parts come before their count or operator, so a reader can build the object from the
 * bottom up.
 */
#include "io/writer.h"

#include "model.h"

#include <algorithm>
#include <cstring>

namespace {

// Node types whose children are written before them.
bool WritesChildren(const ContentNode* node) {
    // A type missing from this list is walked as a leaf: WriteDefinition gives it no first child,
    // so whatever hangs below it is not written.
    switch (node->Type()) {
    case kTypeGeneric:
    case kTypeOneOrMore:
    case kTypeZeroOrMore:
    case kTypeZeroOrOne:
    case kTypeSequence:
    case kTypeSelection:
    case kTypeAll:
    case kTypeElementDef:
    case kTypeExclusion:
    case kTypeInclusion:
    case kTypeParamDef:
        return node->HasOwnChildren();
    default:
        return false;
    }
}

// Indexed by an attribute's declaredValue, so the entries have to stay in the order of that
// enumeration. The codes do not rise evenly: index 4 gives 217 while index 6 gives 215, so a code
// cannot be computed from the value.
const uint16_t kDeclaredValueCodes[] = {0,   212, 213, 214, 217, 218, 215, 216,
                                        219, 220, 221, 222, 223, 224, 225};

} // namespace

// --- TokenQueue ---------------------------------------------------------------------------------

void TokenQueue::Grow(size_t n) {
    // Doubling keeps the number of reallocations low, and the sum covers a text larger than that.
    // With 100 units of room, 90 used and 20 wanted, the maximum of 110 and 200 gives 200.
    // Resizing may move the units, so pointers into them do not survive a push.
    units_.resize(std::max(end_ + n, 2 * units_.size()));
}

void TokenQueue::PushUnits(const uint16_t* units, size_t n) {
    // An empty vector may give a null pointer, which memcpy must not be handed even for a length
    // of zero.
    if (n == 0) return;
    std::memcpy(Room(n), units, n * sizeof *units);
    end_ += n;
}

void TokenQueue::PushText(const XText& text) {
    if (TextUnitsAsTheyAre(syntax_, text)) {
        PushUnits(text.Data(), text.Length());
        return;
    }
    // AppendTextUnits adds to what is there, so the last text has to go first. Clearing keeps the
    // capacity for the next conversion.
    converted_.clear();
    AppendTextUnits(syntax_, text, converted_);
    PushUnits(converted_.data(), converted_.size());
}

void TokenQueue::PushCounted(const XText& text) {
    // Remembered as an index, not a pointer, because PushText may move the units. The count is
    // filled in afterwards, since a conversion can change the length: with at = 10 and five units
    // of text, end_ becomes 16 and n = 16 - 10 - 1 = 5.
    size_t at = end_;
    PushUnit(0);
    PushText(text);
    size_t n = end_ - at - 1;
    if (n > 0xFFFF) { // an encoded text longer than a count can say is cut
        // Lowering end_ drops the surplus units, so the count and the units that follow it still
        // agree.
        end_ = at + 1 + 0xFFFF;
        n = 0xFFFF;
    }
    units_[at] = static_cast<uint16_t>(n);
}

void TokenQueue::PushNamed(uint16_t code, const XText& text) {
    PushUnit(code);
    PushText(text);
    PushUnit(0);
}

bool TokenQueue::PopToken(TokenEvent& event) {
    if (Empty()) return false;
    // Tokens differ in length, so the position moves on by what TakeToken reports as used.
    long used = TakeToken(units_.data() + position_, end_ - position_, event);
    if (used <= 0) { // only the queue's own units are here; nothing invalid is ever pushed
        Reset();
        return false;
    }
    position_ += static_cast<size_t>(used);
    if (position_ >= end_) {
        // The event may still point into the units: keep them until the next push.
        position_ = end_;
    }
    return true;
}

// --- ModelTokenSource ---------------------------------------------------------------------------

ModelTokenSource::ModelTokenSource(Model* model, bool withComments)
    : queue_(model->Syntax()), model_(model), withComments_(withComments) {
    // An empty model gets -1, which makes Progress answer -1 instead of dividing by zero. The
    // count takes in unmarked elements too, which are not written, so the progress can end below
    // the full scale.
    size_t n = model->Elements().Count();
    elementCount_ = n ? static_cast<int>(n) : -1;
}

int ModelTokenSource::Progress(int scale) {
    if (elementCount_ < 1) return -1;
    // Adding half the divisor rounds to the nearest step: 3 of 8 elements at scale 100 gives (300
    // + 4) / 8 = 38.
    return (writtenElements_ * scale + elementCount_ / 2) / elementCount_;
}

int ModelTokenSource::Next(TokenEvent& event) {
    if (event.code != kActRead) return TokenSource::Next(event);
    if (queue_.Empty()) {
        // The room is reused only now, on the read after the last token was handed out, because
        // that token's event may have pointed into it.
        queue_.Reset();
        // One Fill may queue nothing, as when it just changes the stage or skips a list without
        // marked members, so it is repeated until there is a token or the last stage is reached.
        while (queue_.Empty() && stage_ != kDone)
            Fill();
        // Once the stages are done, each further read that finds the queue empty gets the end
        // token again.
        if (queue_.Empty()) queue_.PushUnit(kTokEnd);
    }
    queue_.PopToken(event);
    return 1;
}

DefNode* ModelTokenSource::NextMarkedElement(DefNode* after) const {
    // A null start means from the head, the head included; otherwise the search begins behind the
    // given definition.
    for (DefNode* d = after ? DefList::After(after) : model_->Elements().Head(); d; d = DefList::After(d))
        if (d->mark) return d;
    return nullptr;
}

void ModelTokenSource::Fill() {
    // A call writes at most one object and moves its cursor on. When the cursor has run out, the
    // call just enters the next stage and sets that stage's cursor, so a new stage has to be
    // linked in at both ends.
    switch (stage_) {
    case kHeader:
        WriteHeader();
        stage_ = kParamDefs;
        definition_ = model_->ParamEntities().Head();
        return;
    case kParamDefs:
        // Parameter entity definitions are written whether marked or not; the marks choose among
        // elements.
        if (definition_) {
            WriteDefinition(definition_);
            definition_ = DefList::After(definition_);
            return;
        }
        stage_ = kElementDefs;
        // The root comes first. WriteHeader has moved it to the head of the list, so going on
        // behind it misses no marked element and meets none twice.
        definition_ = model_->Root() ? model_->Root() : NextMarkedElement(nullptr);
        return;
    case kElementDefs:
        if (definition_) {
            WriteDefinition(definition_);
            ++writtenElements_;
            definition_ = NextMarkedElement(definition_);
            return;
        }
        stage_ = kElementAttLists;
        attList_ = model_->ElementAttLists().FirstCell();
        return;
    case kElementAttLists:
        if (attList_) {
            AttList* list = attList_->data;
            // Has to come before the cursor moves on, as the look-ahead is counted from the list
            // about to be written.
            PrefetchAttLists(attList_);
            attList_ = model_->ElementAttLists().NextCell(attList_);
            // One marked member is enough to write the list, and the loop stops there so that it
            // is written once. WriteAttList picks out the marked members itself.
            for (auto* m = list->members.FirstCell(); m; m = list->members.NextCell(m))
                if (static_cast<DefNode*>(m->data)->mark) {
                    WriteAttList(list, false);
                    break;
                }
            return;
        }
        stage_ = kNotations;
        notation_ = model_->Notations().FirstCell();
        return;
    case kNotations:
        if (notation_) {
            WriteNotation(notation_->data);
            notation_ = model_->Notations().NextCell(notation_);
            return;
        }
        stage_ = kNotationAttLists;
        attList_ = model_->NotationAttLists().FirstCell();
        return;
    case kNotationAttLists:
        if (attList_) {
            // Like an element list, only with members: a list without them would not open.
            if (!attList_->data->members.Empty()) WriteAttList(attList_->data, true);
            attList_ = model_->NotationAttLists().NextCell(attList_);
            return;
        }
        stage_ = kEntities;
        entity_ = model_->Entities().FirstCell();
        return;
    case kEntities:
        if (entity_) {
            WriteEntity(entity_->data);
            entity_ = model_->Entities().NextCell(entity_);
            return;
        }
        stage_ = kExternalRefs;
        entity_ = model_->ExternalParamEntities().FirstCell();
        return;
    case kExternalRefs:
        if (entity_) {
            // The begin and end tokens follow each other directly: the reference is recorded by
            // name, without the entity's content.
            queue_.PushNamed(kTokBeginParamRef, entity_->data->name);
            queue_.PushNamed(kTokEndParamRef, entity_->data->name);
            entity_ = model_->ExternalParamEntities().NextCell(entity_);
            return;
        }
        stage_ = kClosing;
        return;
    case kClosing:
        // The same condition decides on kTokRootName in WriteHeader, so the stream has both tokens
        // or neither. Change the two together.
        if (model_->Root() && model_->documentTypeFlag) queue_.PushUnit(kTokEndDeclarations);
        stage_ = kDone;
        definition_ = nullptr;
        attList_ = nullptr;
        notation_ = nullptr;
        entity_ = nullptr;
        return;
    case kDone:
        return;
    }
}

void ModelTokenSource::PrefetchAttLists(const PtrRing<AttList>::Cell* cell) const {
    const PtrRing<AttList>& lists = model_->ElementAttLists();
    const auto* next = lists.NextCell(cell);
    if (!next) return;
    const auto* second = lists.NextCell(next);
    const auto* third = second ? lists.NextCell(second) : nullptr;
    // Follow list D in the ring A, B, C, D: its object is asked for while A is current, its first
    // cells while B is, and what those cells point to while C is. The queue is not touched, so the
    // output does not depend on any of it.
    if (third) PrefetchLines(third->data, sizeof(AttList));
    if (second) {
        if (const auto* c = second->data->attributes.FirstCell()) PrefetchLines(c, sizeof(*c));
        if (const auto* m = second->data->members.FirstCell()) PrefetchLines(m, sizeof(*m));
    }
    // The shared attributes and the members (their mark and name) lie anywhere.
    const AttList* list = next->data;
    for (auto* c = list->attributes.FirstCell(); c; c = list->attributes.NextCell(c))
        PrefetchLines(c->data, sizeof(Attribute));
    for (auto* m = list->members.FirstCell(); m; m = list->members.NextCell(m))
        PrefetchLines(m->data, 192);
}

void ModelTokenSource::WriteHeader() {
    for (auto* c = model_->ElementAttLists().FirstCell(); c; c = model_->ElementAttLists().NextCell(c))
        c->data->flagWord = 0;
    for (auto* c = model_->NotationAttLists().FirstCell(); c; c = model_->NotationAttLists().NextCell(c))
        c->data->flagWord = 0;
    // Must run before the element stages, which test the marks. With the flag set or no root, each
    // definition is marked 1; otherwise just those the root reaches, so an element that nothing
    // under the root refers to stays at 0 and is left out. Marks set earlier for another purpose
    // are overwritten.
    model_->MarkDefinitionsFrom(model_->allDefinitionsFlag != 0);
    if (DefNode* root = model_->Root()) {
        // This reorders the model's own list, not a copy; Fill relies on it when it continues from
        // the root.
        model_->Elements().MoveToHead(root);
        if (model_->documentTypeFlag) queue_.PushNamed(kTokRootName, root->name);
    }
    XString title = Normalized(model_->Title());
    // The model's comments travel inside the title group, so a model without a title writes
    // neither.
    if (title.Length() && withComments_) {
        queue_.PushUnit(kTokBeginModelTitle);
        queue_.PushNamed(kTokModelTitle, title);
        // The model's title has gone out under its own code, so just the comment lines are wanted
        // here.
        WriteTitleAndComments(XString(), model_->comments);
        queue_.PushUnit(kTokEndModelTitle);
    }
}

// Titles and comment lines are written as the model builder keeps them (white space trimmed and
// collapsed), so that a file opened and saved again is the file that was opened.
const XString& ModelTokenSource::Normalized(const XString& text) const {
    // Most are normal already: written as they are, without a copy to normalize.
    if (!text.Type() && model_->Syntax()->HoldsNormalWhiteSpace(text)) return text;
    normal_.Clear(); // as a fresh text: without a type
    // The copy is what gets normalized, so writing a model leaves its texts as they were.
    normal_.Assign(text);
    model_->Syntax()->NormalizeWhiteSpace(normal_, true, true, true);
    return normal_;
}

void ModelTokenSource::WriteTitleAndComments(const XString& title, const PtrRing<XString>* comments) {
    // Callers need not test the setting themselves. With comments off, the name of an attribute
    // list is left out too, since WriteAttList passes it as a title.
    if (!withComments_) return;
    // The text is queued before the comment loop calls Normalized again, which may overwrite what
    // this reference points to.
    if (const XString& normal = Normalized(title); normal.Length()) queue_.PushNamed(kTokTitle, normal);
    if (!comments) return;
    for (auto* c = comments->FirstCell(); c; c = comments->NextCell(c)) {
        queue_.PushUnit(kTokBeginComment);
        queue_.PushUnit(kTokCommentText);
        // A comment line that yields no units still makes a full group of four: begin, text code,
        // count 0, end.
        queue_.PushCounted(Normalized(*c->data));
        queue_.PushUnit(kTokEndComment);
    }
}

void ModelTokenSource::WriteDefinition(DefNode* definition) {
    // The definition after the next, the next one's content, and the targets of this one's
    // references (their type and name), asked for together before the walk reaches each: the
    // next definition was asked for a definition ago, so its links are in.
    if (const DefNode* next = DefList::After(definition)) {
        PrefetchLines(next, sizeof(DefNode));
        if (const DefNode* second = DefList::After(next)) PrefetchLines(second, sizeof(DefNode));
        if (const TreeNode* content = next->FirstChild()) PrefetchLines(content, kContentRunBytes);
    }
    for (ContentNode* n = NextInContent(definition, definition); n; n = NextInContent(n, definition))
        if (n->IsReference() && n->FirstChild()) PrefetchLines(n->FirstChild(), 192);
    queue_.PushUnit(kTokBeginDefinition);
    queue_.PushValue(kTokOmitTag, definition->omitTag);
    // Post-order without recursion: a deep content model cannot exhaust the stack.
    std::vector<Frame>& stack = frames_;
    // A frame holds a node, its next unvisited child and the number of children taken so far. A
    // sequence of a reference to A and a one-or-more around a reference to B comes out as
    // reference A, reference B, one or more, sequence 2. Assigning drops old frames but keeps
    // their room.
    stack.assign(1, {definition, definition->FirstContent(), 0});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next) {
            ContentNode* child = top.next;
            // The frame has to be brought up to date before push_back, which may move the stack
            // and leave `top` dangling.
            top.next = child->NextContent();
            ++top.count;
            stack.push_back({child, WritesChildren(child) ? child->FirstContent() : nullptr, 0});
            continue;
        }
        // Copied out first, because pop_back ends the life of the frame that `top` refers to.
        ContentNode* node = top.node;
        uint16_t count = top.count;
        stack.pop_back();
        // After the pop, the parent is the frame on top; the definition itself has none.
        ContentNode* parent = stack.empty() ? nullptr : stack.back().node;
        switch (node->Type()) {
        case kTypeGeneric:
            queue_.PushValue(kTokGeneric, count);
            break;
        case kTypeOneOrMore:
            queue_.PushUnit(kTokOneOrMore);
            break;
        case kTypeZeroOrMore:
            queue_.PushUnit(kTokZeroOrMore);
            break;
        case kTypeZeroOrOne:
            queue_.PushUnit(kTokZeroOrOne);
            break;
        case kTypeSequence:
            queue_.PushValue(kTokSequence, count);
            break;
        case kTypeSelection:
            queue_.PushValue(kTokSelection, count);
            break;
        case kTypeAll:
            queue_.PushValue(kTokAll, count);
            break;
        case kTypeElementRef:
        case kTypeParamRef: {
            uint16_t code = kTokReference;
            // Only an element reference directly below the exclusion or inclusion gets the special
            // code. One inside a nested group, or a parameter entity reference, is written as a
            // plain reference.
            if (node->Type() == kTypeElementRef && parent && parent->Type() == kTypeExclusion)
                code = kTokExclusionRef;
            else if (node->Type() == kTypeElementRef && parent && parent->Type() == kTypeInclusion)
                code = kTokInclusionRef;
            // A reference without a target is still written, with an empty name, so that the count
            // in the parent's token matches the operands before it.
            DefNode* target = static_cast<RefNode*>(node)->Definition();
            // Not one conditional expression: that would copy the name into a new text.
            if (target)
                queue_.PushNamed(code, target->name);
            else
                queue_.PushNamed(code, XString());
            break;
        }
        case kTypeElementDef:
        case kTypeParamDef: {
            auto* d = static_cast<DefNode*>(node);
            // The definition is the bottom frame, so its title, comments and name follow its whole
            // content.
            WriteTitleAndComments(d->title, d->comments);
            queue_.PushNamed(kTokDefinitionName, d->name);
            queue_.PushUnit(kTokEndDefinition);
            break;
        }
        case kTypeCdata:
            queue_.PushUnit(kTokCdata);
            break;
        case kTypePcdata:
            queue_.PushUnit(kTokPcdata);
            break;
        case kTypeEmpty:
            queue_.PushUnit(kTokEmpty);
            break;
        case kTypeRcdata:
            queue_.PushUnit(kTokRcdata);
            break;
        case kTypeAny:
            queue_.PushUnit(kTokAny);
            break;
        case kTypeExclusion:
            queue_.PushValue(kTokExclusion, count);
            break;
        case kTypeInclusion:
            queue_.PushValue(kTokInclusion, count);
            break;
        default:
            // An unexpected type still yields one token, which keeps the parent's count right.
            queue_.PushUnit(kTokUndefined);
            break;
        }
    }
}

void ModelTokenSource::WriteAttList(AttList* list, bool notationMembers) {
    queue_.PushUnit(kTokBeginAttList);
    WriteTitleAndComments(list->name, list->comments);
    for (auto* c = list->attributes.FirstCell(); c; c = list->attributes.NextCell(c)) {
        const Attribute& a = *c->data;
        queue_.PushNamed(kTokAttributeName, a.name);
        // The range test also guards the table lookup; a value outside it is written as a group of
        // names.
        if (a.declaredValue >= kValueCdata && a.declaredValue <= kValueIdrefs) {
            queue_.PushUnit(kDeclaredValueCodes[a.declaredValue]);
        } else {
            bool notation = a.declaredValue == kValueNotation;
            // The names go first and their number last: a group of yes and no gives two value
            // tokens, then a count of 2. Notation groups have the same shape under their own
            // codes.
            for (auto* v = a.allowedValues.FirstCell(); v; v = a.allowedValues.NextCell(v))
                queue_.PushNamed(notation ? kTokNotationValue : kTokGroupValue, *v->data);
            queue_.PushValue(notation ? kTokNotationValues : kTokGroupValues,
                             static_cast<uint16_t>(a.allowedValues.Count()));
        }
        switch (a.defaultKind) {
        case kDefaultRequired:
            queue_.PushUnit(kTokRequired);
            break;
        case kDefaultImplied:
            queue_.PushUnit(kTokImplied);
            break;
        case kDefaultCurrent:
            queue_.PushUnit(kTokCurrent);
            break;
        case kDefaultConref:
            queue_.PushUnit(kTokConref);
            break;
        default:
            // Covers fixed and ordinary defaults alike. A fixed default of one value gives the
            // value, the count 1 and then kTokFixed, so the values are already known when the
            // fixed mark arrives.
            for (auto* v = a.defaultValues.FirstCell(); v; v = a.defaultValues.NextCell(v))
                queue_.PushNamed(kTokDefaultValue, *v->data);
            queue_.PushValue(kTokDefaultValueCount, static_cast<uint16_t>(a.defaultValues.Count()));
            if (a.defaultKind == kDefaultFixed) queue_.PushUnit(kTokFixed);
            break;
        }
        WriteTitleAndComments(a.title, a.comments);
        queue_.PushUnit(kTokEndAttribute);
    }
    for (auto* m = list->members.FirstCell(); m; m = list->members.NextCell(m)) {
        // The member cells carry no type of their own, so the flag decides the cast: it has to be
        // true for lists from NotationAttLists and false for those from ElementAttLists.
        if (notationMembers) {
            queue_.PushNamed(kTokNotationMember, static_cast<Notation*>(m->data)->name);
        } else if (auto* d = static_cast<DefNode*>(m->data); d->mark) {
            // An unmarked element has no definition in the stream, so its membership is left out
            // as well.
            queue_.PushNamed(kTokElementMember, d->name);
        }
    }
    queue_.PushUnit(kTokEndAttList);
}

void ModelTokenSource::WriteNotation(Notation* notation) {
    queue_.PushNamed(kTokNotation, notation->name);
    // The flag decides, not the length: an identifier that is present but empty is still written.
    if (notation->hasPublic) queue_.PushNamed(kTokNotationPublic, notation->publicId);
    if (notation->hasSystem) queue_.PushNamed(kTokNotationSystem, notation->systemId);
    WriteTitleAndComments(notation->title, notation->comments);
    queue_.PushUnit(kTokEndNotation);
}

void ModelTokenSource::WriteEntity(Entity* entity) {
    // A name starting with # stands for the default entity, which has a code of its own and goes
    // out without its name. The length is tested first so that the first unit exists.
    if (entity->name.Length() && entity->name.Data()[0] == '#')
        queue_.PushUnit(kTokDefaultEntity);
    else
        queue_.PushNamed(entity->isParameter ? kTokParamEntity : kTokGeneralEntity, entity->name);
    if (entity->hasText) {
        uint16_t code = kTokEntityText;
        // The code is found by distance, so the token codes must run in the same order as the
        // entity kinds: a kind two past kEntityText gets the code two past kTokEntityText. Kinds
        // outside the range keep the plain text code.
        if (entity->kind >= kEntityCdataText && entity->kind <= kEntityPiText)
            code = static_cast<uint16_t>(kTokEntityText + entity->kind - kEntityText);
        queue_.PushUnit(code);
        // Counted, so a replacement text is cut once its units exceed 65535.
        queue_.PushCounted(entity->text);
    } else {
        if (entity->hasPublic) queue_.PushNamed(kTokEntityPublic, entity->publicId);
        if (entity->hasSystem) queue_.PushNamed(kTokEntitySystem, entity->systemId);
        switch (entity->kind) {
        case kEntityCdata:
            queue_.PushUnit(kTokExternalCdata);
            break;
        case kEntitySdata:
            queue_.PushUnit(kTokSdata);
            break;
        case kEntityNdata:
            queue_.PushUnit(kTokNdata);
            break;
        case kEntitySubdoc:
            queue_.PushUnit(kTokSubdoc);
            break;
        default:
            break;
        }
        // The comparison leans on the order of the kind enumeration. Data attributes depend on the
        // notation, so without one they are not written either.
        if (entity->kind >= kEntityCdata && entity->kind <= kEntityNdata && entity->notation) {
            queue_.PushNamed(kTokEntityNotation, entity->notation->name);
            // Counts follow what they count, on two levels: one attribute with two values gives
            // its name, the two values, a value count of 2 and, after the loop, an attribute count
            // of 1.
            for (auto* c = entity->dataAttributes.FirstCell(); c; c = entity->dataAttributes.NextCell(c)) {
                queue_.PushNamed(kTokDataAttributeName, c->data->name);
                for (auto* v = c->data->values.FirstCell(); v; v = c->data->values.NextCell(v)) {
                    queue_.PushUnit(kTokDataAttributeValue);
                    queue_.PushCounted(*v->data);
                }
                queue_.PushValue(kTokValueCount, static_cast<uint16_t>(c->data->values.Count()));
            }
            queue_.PushValue(kTokDataAttributeCount, static_cast<uint16_t>(entity->dataAttributes.Count()));
        }
    }
    WriteTitleAndComments(entity->title, entity->comments);
    queue_.PushUnit(kTokEndEntity);
}
