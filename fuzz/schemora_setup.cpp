/*
 * Builds document type models in memory and carries them to and from streams of 16-bit units. Save
 * and Build mirror each other around a TokenPump: one pumps a ModelTokenSource into a memory sink,
 * the other pumps units from memory into a ModelBuilder that fills a new Model. SampleModels makes
 * two models by hand through the small node helpers, and FileBytes turns units into bytes. Start
 * installs the process-wide TextServices instance, the class that also supplies the type of the
 * strings Text makes.
 */
#include "schemora_setup.h"

#include "io/builder.h"
#include "io/writer.h"
#include "support/bytes.h"
#include "undo.h"

#include <string>

namespace schemora_fuzz {

namespace {

XString Text(const char* text) {
    return XString(TextServices::ProgramTextType(), text);
}

PtrRing<XString>* Lines(std::initializer_list<const char*> lines) {
    auto* ring = new PtrRing<XString>;
    for (const char* line : lines)
        ring->Append(new XString(Text(line)));
    return ring;
}

ContentNode* Group(Model& m, NodeType type, std::initializer_list<ContentNode*> members) {
    ContentNode* group = m.NewGroupNode(type);
    for (ContentNode* member : members)
        group->AppendChild(member);
    return group;
}

ContentNode* Occurs(Model& m, NodeType type, ContentNode* child) {
    ContentNode* occurrence = m.NewOccurrenceNode(type);
    occurrence->AppendChild(child);
    return occurrence;
}

void Prepare(Model& m) {
    m.Undo()->SuspendAndClear();
    m.documentTypeFlag = 1;
    m.allDefinitionsFlag = 1;
}

} // namespace

// Later calls return at once: services is assigned after environment, so a non-null services means
// both are set. Neither is deleted, so they last as long as the process.
void Start() {
    static EnvObject* environment = nullptr;
    static TextServices* services = nullptr;
    if (services) return;
    environment = EnvAcquireEnvironment();
    services = new TextServices(environment);
    TextServices::SetInstance(services);
}

std::vector<uint16_t> Save(Model& model) {
    // Both flags are set on the caller's model and stay set, whatever they were before.
    model.documentTypeFlag = 1;
    model.allDefinitionsFlag = 1;
    ModelTokenSource source(&model, true);
    MemoryTokenSink sink;
    PumpStateFactory engine(model.Syntax());
    TokenPump pump(&engine, &source, &sink, nullptr, model.Syntax());
    pump.Run(nullptr);
    std::vector<uint16_t> units(sink.UnitCount());
    size_t count = units.size();
    sink.CopyUnits(units.data(), &count);
    return units;
}

// The model is returned even when the build went wrong, so callers must look at clean, which is
// written on every return and must not be null. It takes a result of 1, no counted errors and an
// undamaged builder together.
std::unique_ptr<Model> Build(const std::vector<uint16_t>& units, bool paste, bool* clean) {
    auto model = std::make_unique<Model>();
    model->Undo()->SuspendAndClear();
    MemoryTokenSource source;
    source.SetUnits(units.data(), units.size());
    // The options of the program: model files 0, 0, 1, 13; pastes 0, 1, 0, 13.
    ModelBuilder builder(model.get(), nullptr, paste, !paste, kModelFileOptions);
    PumpStateFactory engine(model->Syntax());
    TokenPump pump(&engine, &source, &builder, nullptr, model->Syntax());
    int result = pump.Run(nullptr);
    *clean = result == 1 && pump.ErrorCount() == 0 && !builder.Damaged();
    return model;
}

std::vector<uint8_t> FileBytes(const std::vector<uint16_t>& units) {
    support::ByteWriter writer;
    for (uint16_t u : units)
        writer.U16(u);
    return writer.Take();
}

std::vector<std::unique_ptr<Model>> SampleModels() {
    std::vector<std::unique_ptr<Model>> models;

    // A book: a root with a sequence, a parameter entity of inline elements, exceptions,
    // declared content, a definition without content, comments and titles.
    auto book = std::make_unique<Model>();
    Model& m = *book;
    Prepare(m);
    m.SetTitle(Text("Sample book"));
    m.comments = Lines({"A small book DTD", "for the model file reader"});
    // Reads as (#PCDATA | em)*. The percent sign is part of the name, so the reference from title
    // spells it the same way.
    m.GetParamEntityDef(Text("%inline"))
        ->AppendChild(
            Occurs(m, kTypeZeroOrMore,
                   Group(m, kTypeSelection, {m.NewContentNode(kTypePcdata), m.NewElementRef(Text("em"))})));
    // The content is (title, chapter+) with the exclusion -(book), so a book cannot hold another
    // at any depth. The generic group joins the two parts.
    DefNode* root = m.GetElementDef(Text("book"));
    root->AppendChild(Group(
        m, kTypeGeneric,
        {Group(m, kTypeSequence,
               {m.NewElementRef(Text("title")), Occurs(m, kTypeOneOrMore, m.NewElementRef(Text("chapter")))}),
         Group(m, kTypeExclusion, {m.NewElementRef(Text("book"))})}));
    root->comments = Lines({"The whole book."});
    m.GetElementDef(Text("book"));
    m.GetElementDef(Text("title"))->AppendChild(m.NewParamEntityRef(Text("%inline")));
    m.GetElementDef(Text("title"));
    m.GetElementDef(Text("chapter"))
        ->AppendChild(Group(
            m, kTypeSequence,
            {m.NewElementRef(Text("title")), Occurs(m, kTypeZeroOrOne, m.NewElementRef(Text("para")))}));
    m.GetElementDef(Text("chapter"));
    m.GetElementDef(Text("para"))->AppendChild(m.NewContentNode(kTypeRcdata));
    m.GetElementDef(Text("para"));
    m.GetElementDef(Text("em")); // declared without content
    m.SetRoot(Text("book"));
    AttList* list = m.GetAttList(true, Text("common"));
    auto* id = new Attribute;
    id->name = Text("id");
    id->declaredValue = kValueId;
    id->defaultKind = kDefaultImplied;
    // The attribute is filled in before it is handed over. The call gets the address of the
    // pointer and could change it, so id is not used afterwards.
    m.AddAttributeToList(&id, list);
    auto* size = new Attribute;
    size->name = Text("size");
    size->declaredValue = kValueNameGroup;
    size->defaultKind = kDefaultValue;
    size->allowedValues.Append(new XString(Text("small")));
    size->allowedValues.Append(new XString(Text("large")));
    // The default has to be one of the allowed tokens; it is a string of its own, not shared with
    // them.
    size->defaultValues.Append(new XString(Text("small")));
    m.AddAttributeToList(&size, list);
    m.AttachElementToAttList(Text("book"), list);
    m.AttachElementToAttList(Text("chapter"), list);
    models.push_back(std::move(book));

    // Notations with an attribute list, and entities of every kind.
    auto data = std::make_unique<Model>();
    Model& d = *data;
    Prepare(d);
    d.GetElementDef(Text("doc"))->AppendChild(d.NewContentNode(kTypeAny));
    d.SetRoot(Text("doc"));
    Notation* gif = d.GetNotation(Text("gif"));
    gif->publicId = Text("-//Sample//NOTATION GIF//EN");
    gif->hasPublic = 1;
    // False asks for a notation's list, where the book model passed true for an element's; the
    // attach call has to match.
    AttList* graphic = d.GetAttList(false, Text("graphic"));
    auto* dpi = new Attribute;
    dpi->name = Text("dpi");
    dpi->declaredValue = kValueNumber;
    dpi->defaultKind = kDefaultFixed;
    dpi->defaultValues.Append(new XString(Text("300")));
    d.AddAttributeToList(&dpi, graphic);
    d.AttachNotationToAttList(Text("gif"), graphic);
    const struct {
        const char* name;
        bool parameter;
        uint32_t kind;
        const char* text;
    } entities[] = {
        {"#DEFAULT", false, kEntityText, ""},  {"amp", false, kEntityCdataText, "&#38;"},
        {"pi", false, kEntityPiText, "break"}, {"logo", false, kEntityNdata, nullptr},
        {"mods", true, kEntityNone, nullptr},  {"chap", false, kEntitySubdoc, nullptr},
    };
    // A row with text stores it, as pi does with break; a row with null text gets its own name as
    // system identifier, so chap points to chap.
    for (const auto& e : entities) {
        Entity* entity = d.GetEntity(Text(e.name), e.parameter);
        entity->kind = e.kind;
        if (e.text) {
            entity->text = Text(e.text);
            entity->hasText = 1;
        } else {
            entity->systemId = Text(e.name);
            entity->hasSystem = 1;
        }
    }
    // This lookup and the one for mods need the loop to have run. An NDATA entity needs a
    // notation, so logo gets gif, made earlier.
    Entity* logo = d.FindEntity(Text("logo"), false);
    logo->notation = gif;
    auto* width = new DataAttribute;
    width->name = Text("width");
    width->values.Append(new XString(Text("200")));
    logo->dataAttributes.Append(width);
    d.AddExternalParamEntity(d.FindEntity(Text("mods"), true), nullptr);
    models.push_back(std::move(data));
    return models;
}

} // namespace schemora_fuzz
