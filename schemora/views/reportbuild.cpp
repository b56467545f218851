// The report builders: each turns the view's model into one table of the report, listing the
// objects it gathers sorted by name or title (parameter entities without their "%") and within the
// view's from/to range, one logical row after another with every column continuing at the same row.
#include "report.h"
#include "viewbase.h"

#include "deflist.h"
#include "model.h"
#include "syntax.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The comparators' process-wide inputs, set by each builder before it sorts.
int32_t g_sortByName = 1;

// Gives null while there is no TextServices instance; Compare hands that on as it is.
const XSCmp* Visual() {
    const TextServices* services = TextServices::Instance();
    return services ? services->visualOrder : nullptr;
}

// Sorting, the range test and the search for equal titles all go through this one order. They have
// to agree, because the builders rely on equal titles standing next to each other after a sort.
int Compare(const XString& a, const XString& b) {
    return a.Compare(Visual(), b);
}

AppString Text(const char* text) {
    return AppString(text);
}

XString Replace(const char* format, const char* with) {
    std::string text = format;
    // Replaces the first "%s" only; a format without one comes back unchanged.
    size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, with);
    return AppString(text.c_str());
}

// A definition's name as reports show it: a parameter entity's without its leading "%".
XString ShownName(const Model* model, const DefNode* definition) {
    // Works on a copy, so the model keeps its "%". Since the builders sort and range-test this
    // shown name, a parameter entity is filed under its first letter after the marker.
    XString name(definition->name);
    if (definition->Type() == kTypeParamDef && model) name.TrimLeading(model->Syntax()->peMarker);
    return name;
}

// Anything that is not a parameter entity counts as an element here, so callers pass definitions
// from those two lists.
const char* TypeCode(const DefNode* definition) {
    return definition->Type() == kTypeParamDef ? "NG" : "EL";
}

// An object to list with its shown name and title.
struct Listed {
    // Points into the model and owns nothing. The type is lost in the void pointer, so a reader
    // must cast back to exactly the type that was stored: BuildDefinitionTable stores a
    // ContentNode here for references but a DefNode for definitions.
    const void* object;
    XString name;
    XString title;
    const void* extra = nullptr; // the attribute list of an attribute entry, a terminal's entity
};

// Reads g_sortByName, so a builder must set that before sorting. Entries with equal keys come out
// in no fixed order, because std::sort is not stable.
bool LessByKey(const Listed& a, const Listed& b) {
    return Compare(g_sortByName ? a.name : a.title, g_sortByName ? b.name : b.title) < 0;
}

// Sorts by name and then by title, so that entries equal in both become neighbours.
// BuildAttributeTable needs this to fold the same attribute of several lists into one entry.
bool LessEntry(const Listed& a, const Listed& b) {
    if (!g_sortByName) return Compare(a.title, b.title) < 0;
    int byName = Compare(a.name, b.name);
    return byName ? byName < 0 : Compare(a.title, b.title) < 0;
}

// Holds bare pointers, which suits the string literals used here; MakeTable turns them into
// strings before the specs go away.
struct ColumnSpec {
    const char* heading;
    const char* sample;
    const char* spare = "";
};

// The sample is the text handed to SetHeading for the column's width. A heading not named here
// serves as its own sample, so "Type" is measured as "Type" unless Col is given something longer.
const char* SampleOf(const char* heading) {
    std::string h = heading;
    if (h == "Name") return "mmmmmmmmmm";
    if (h == "Title") return "mmmmmmmmmmmmmmmmmm";
    if (h == "Summary") return "Summarymmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm";
    return heading;
}

ColumnSpec Col(const char* heading, const char* sample = nullptr, const char* spare = "") {
    return ColumnSpec{heading, sample ? sample : SampleOf(heading), spare};
}

// The name and title columns, the sort key first.
std::vector<ColumnSpec> NameTitle(bool byName, const char* spare = "") {
    // The spare text goes with the second column, whichever of the two keys that is.
    if (byName) return {Col("Name", nullptr, ""), Col("Title", nullptr, spare)};
    return {Col("Title", nullptr, ""), Col("Name", nullptr, spare)};
}

ReportTable* MakeTable(QvxCView* view, const XString& title, const std::vector<ColumnSpec>& columns,
                       bool exportFlag) {
    AppString padding("m");
    // Handed to the caller as a raw pointer, and the caller must take it over; ReportDocument
    // keeps its tables in unique_ptrs.
    auto* table = new ReportTable(view, title, static_cast<int>(columns.size()), padding, exportFlag);
    for (size_t i = 0; i < columns.size(); ++i)
        table->Column(static_cast<int>(i))
            .SetHeading(Text(columns[i].heading), Text(columns[i].spare), Text(columns[i].sample), padding);
    return table;
}

// Adds texts to consecutive columns from `first`.
void Cells(ReportTable* table, int first, std::initializer_list<XString> texts) {
    // There must be a column for every text: three texts from column 2 fill columns 2, 3 and 4.
    // AddText moves on its own column only, so the columns may be uneven until EndRow.
    int c = first;
    for (const XString& text : texts)
        table->Column(c++).AddText(text);
}

void EndRow(ReportTable* table) {
    // Pads up to the present row count and not beyond it. A second call on a level table therefore
    // adds nothing, which lets the builders close a row once more after a loop that may have run
    // zero times.
    table->PadRows(table->RowCount());
}

// Name and title in sort-key order from column `first`.
void NameTitleCells(ReportTable* table, int first, bool byName, const XString& name, const XString& title) {
    if (byName)
        Cells(table, first, {name, title});
    else
        Cells(table, first, {title, name});
}

void SeparatorRow(ReportTable* table, bool exportFlag) {
    // An exported table gets empty cells here in place of the marker that is drawn as a rule.
    AppString marker(exportFlag ? "" : kSeparatorMarker);
    for (int c = 0; c < table->ColumnCount(); ++c)
        table->Column(c).AddText(marker);
    EndRow(table);
}

void EmptyRow(ReportTable* table) {
    // Asks for one row more than the table has, so on a level table this leaves one blank row.
    // Call EndRow first, or the blank row is counted from the longest column.
    table->PadRows(table->RowCount() + 1);
}

XString Label(unsigned id) {
    return AppString(id);
}

// "Allowable Values" of an attribute: the allowed values for NOTATION and name groups only.
XString AllowedValues(const Attribute* attribute) {
    XString values;
    // Other declared values give an empty text, even when the attribute carries allowed values.
    // BuildModelSummaryTable repeats this test to decide whether to print the line at all, so the
    // two conditions must change together.
    if (attribute->declaredValue == kValueNotation || attribute->declaredValue == kValueNameGroup)
        ReportWindow::JoinValues(attribute->allowedValues, values);
    return values;
}

XString DefaultText(const Attribute* attribute) {
    XString values;
    ReportWindow::JoinValues(attribute->defaultValues, values);
    // With no default value to show, the label of the attribute's default kind takes its place.
    if (values.Length() == 0) values = Label(attribute->DefaultLabelId());
    return values;
}

std::vector<Listed> SortedAttributes(AttList* list) {
    std::vector<Listed> attributes;
    // Callers may pass a null list, as for a notation without attributes, and get no entries.
    if (!list) return attributes;
    for (auto* cell = list->attributes.FirstCell(); cell; cell = list->attributes.NextCell(cell))
        attributes.push_back({cell->data, cell->data->name, cell->data->title});
    // Follows the sort key of the running builder. The from/to range is not applied here, so an
    // element within the range shows all its attributes.
    std::sort(attributes.begin(), attributes.end(), LessByKey);
    return attributes;
}

const char* EntityTypeText(uint32_t kind) {
    switch (kind) {
    case kEntityCdata:
    case kEntityCdataText:
        return "Non-Parsed Text";
    case kEntitySdata:
    case kEntitySdataText:
        return "System Specific Data";
    case kEntityNdata:
        return "Non-SGML Data";
    case kEntitySubdoc:
        return "SGML Sub-Document";
    case kEntityPiText:
        return "Processing Instruction";
    // Every kind not listed above ends up here. BuildEntityTable compares the result with this
    // exact text to set the tab flag of its value column, so a change of wording has to be made in
    // both places.
    default:
        return "Replacement Text";
    }
}

const char* TerminalText(int type) {
    switch (type) {
    case kTypeCdata:
        return "CDATA";
    case kTypePcdata:
        return "PCDATA";
    case kTypeRcdata:
        return "RCDATA";
    case kTypeAny:
        return "ANY";
    // Any type other than the four above is reported as EMPTY, so the callers should pass
    // terminals only.
    default:
        return "EMPTY";
    }
}

// Rows of objects listed by name and title: the summary's comments in the third column, or the
// cells that `detail` adds.
template <class T, class Detail>
void ListRows(const ReportWindow* view, ReportTable* table, std::vector<Listed>& objects, bool summary,
              Detail detail) {
    const bool byName = view->sortByName != 0;
    // Reorders the caller's vector. The comparator looks at g_sortByName and not at the view, so
    // the builder must have copied its sortByName there before this call, or the rows would not
    // match the column order.
    std::sort(objects.begin(), objects.end(), LessByKey);
    for (const Listed& entry : objects) {
        if (view->IsOutsideRange(byName, entry.name, entry.title)) continue;
        auto* object = static_cast<const T*>(entry.object);
        NameTitleCells(table, 0, byName, entry.name, entry.title);
        if (summary) {
            XString comments;
            ReportWindow::JoinComments(object->comments, comments);
            // Columns 0 and 1 hold the name and title, so a summary table listed this way must
            // have its comments in column 2. A `detail` callback likewise starts at column 2 and
            // leaves EndRow to this function.
            table->Column(2).AddText(comments);
        } else {
            detail(object);
        }
        EndRow(table);
    }
}

// The references of the lists' definitions by the definition they name, each in the order of
// the lists' reference searches: built in one walk, so that a report asks it once per definition
// instead of walking every definition again.
class ReferenceIndex {
  public:
    // Walks the content of every definition in the lists once and files each reference under its
    // target; a reference without a definition is left out. If one element refers to another
    // twice, the target gets two entries. The stored nodes belong to the model, so the index holds
    // only as long as the model stays unchanged.
    explicit ReferenceIndex(std::initializer_list<ModelDefList*> lists) {
        for (ModelDefList* list : lists)
            for (DefNode* d = list->Head(); d; d = DefList::After(d))
                for (ContentNode* n = NextInContent(d, d); n; n = NextInContent(n, d))
                    if (n->IsReference())
                        if (const DefNode* target = static_cast<const RefNode*>(n)->Definition())
                            byDefinition_[target].push_back(n);
    }
    const std::vector<ContentNode*>& Of(const DefNode* definition) const {
        // Shared empty result, so that a definition nobody refers to still yields a valid
        // reference. Using find instead of operator[] keeps the lookup from adding entries.
        static const std::vector<ContentNode*> none;
        auto found = byDefinition_.find(definition);
        return found == byDefinition_.end() ? none : found->second;
    }

  private:
    std::unordered_map<const DefNode*, std::vector<ContentNode*>> byDefinition_;
};

} // namespace

void ReportWindow::JoinComments(const PtrRing<XString>* comments, XString& out) {
    // Cleared first, so callers can reuse one string for several joins.
    out.Clear();
    if (!comments) return;
    bool any = false;
    // Looks for at least one comment with text. Without this check, two empty comments would come
    // out as a single blank instead of an empty string, and tests on Length would take that for a
    // comment.
    for (auto* cell = comments->FirstCell(); cell; cell = comments->NextCell(cell))
        any = any || cell->data->Length() > 0;
    if (!any) return;
    const TextServices* services = TextServices::Instance();
    bool first = true;
    for (auto* cell = comments->FirstCell(); cell; cell = comments->NextCell(cell)) {
        if (!first) {
            if (services) out.TrimLeading(services->whiteSpace);
            out.AppendText(nullptr, u" ");
        }
        out.Append(*cell->data);
        first = false;
    }
}

void ReportWindow::JoinValues(const PtrRing<XString>& values, XString& out) {
    out.Clear();
    for (auto* cell = values.FirstCell(); cell; cell = values.NextCell(cell)) {
        // Compares cells instead of testing whether `out` is empty, so an empty value keeps its
        // place: "a", "" and "c" give "a,,c".
        if (cell != values.FirstCell()) out.AppendText(nullptr, u",");
        out.Append(*cell->data);
    }
}

bool ReportWindow::IsOutsideRange(bool byName, const XString& name, const XString& title) const {
    // With all objects chosen, the bounds are ignored even if they are filled in.
    if (allObjects) return false;
    const XString& key = byName ? name : title;
    // An empty bound leaves that side open, and a key equal to a bound is inside. From "b" to "d"
    // keeps both "b" and "d"; from "b" with an empty upper bound keeps everything from "b" on.
    if (fromName.Length() && Compare(key, fromName) < 0) return true;
    return toName.Length() && Compare(key, toName) > 0;
}

// Without `summary` this is a cross reference: each definition in range, followed by one row for
// each definition that refers to it. With `summary` the definition's joined comments replace those
// rows. The caller owns the table.
ReportTable* ReportWindow::BuildDefinitionTable(bool exportFlag, bool summary) {
    const bool byName = sortByName != 0;
    // The comparators are free functions and see only this global, so it must be set before the
    // first sort.
    g_sortByName = sortByName;
    XString title =
        summary ? Replace("Element / Parameter Entities %s", "Summary")
                : Replace("Element / Parameter Entities Cross Reference by %s", byName ? "Name" : "Title");
    std::vector<ColumnSpec> columns = NameTitle(byName, summary ? "" : "Element / Parameter Entities");
    columns.push_back(Col("Type", "NG"));
    if (summary) {
        columns.push_back(Col("Summary"));
    } else {
        columns.push_back(Col("Name"));
        columns.push_back(Col("Title", nullptr, "Contained In"));
        columns.push_back(Col("Type", "NG"));
        columns.push_back(Col("As", "exclusion"));
    }
    ReportTable* table = MakeTable(this, title, columns, exportFlag);
    if (!summary) {
        // The column numbers follow the order of the pushes above: name, title and type of the
        // definition are 0 to 2, and name, title, type and "As" of the container are 3 to 6.
        // Adding a column means moving these ranges.
        table->AddGroupHeading(Text("Element / Parameter Entities"), 0, 2);
        table->AddGroupHeading(Text("Contained In"), 3, 6);
    }
    std::vector<Listed> definitions;
    // Both lists go into one vector, so elements and parameter entities are sorted among each
    // other.
    for (ModelDefList* list : {&model_->Elements(), &model_->ParamEntities()})
        for (DefNode* d = list->Head(); d; d = DefList::After(d))
            definitions.push_back({d, ShownName(model_, d), d->title});
    std::sort(definitions.begin(), definitions.end(), LessByKey);
    const ReferenceIndex index({&model_->Elements(), &model_->ParamEntities()});
    for (const Listed& entry : definitions) {
        if (IsOutsideRange(byName, entry.name, entry.title)) continue;
        auto* definition = static_cast<const DefNode*>(entry.object);
        NameTitleCells(table, 0, byName, entry.name, entry.title);
        table->Column(2).AddText(Text(TypeCode(definition)));
        if (summary) {
            XString comments;
            JoinComments(definition->comments, comments);
            table->Column(3).AddText(comments);
            EndRow(table);
            continue;
        }
        // The references, by the definitions that contain them.
        std::vector<Listed> references;
        for (ContentNode* r : index.Of(definition)) {
            // The top of the tree that holds the reference is the definition containing it. Its
            // name and title become the sort key, and the pointer goes into `extra` for the test
            // on duplicates below.
            auto* top = static_cast<DefNode*>(Model::TopOf(r));
            references.push_back({r, ShownName(model_, top), top->title, top});
        }
        std::sort(references.begin(), references.end(), LessByKey);
        const void* previous = nullptr;
        for (const Listed& reference : references) {
            // References from one definition share a sort key and so come together; the first of
            // them gives the row. Three references from one element and one from another make two
            // rows.
            if (reference.extra == previous) continue;
            previous = reference.extra;
            auto* node = static_cast<const ContentNode*>(reference.object);
            auto* top = static_cast<const DefNode*>(reference.extra);
            TreeNode* parent = node->Parent();
            // The type of the node directly above the reference decides; a reference with no
            // parent or any other parent counts as content.
            const char* as = parent && parent->Type() == kTypeInclusion   ? "inclusion"
                             : parent && parent->Type() == kTypeExclusion ? "exclusion"
                                                                          : "content";
            // The definition's own cells are still in an open row, so the first container lands
            // beside them. Later containers start new rows in which columns 0 to 2 stay blank.
            Cells(table, 3, {reference.name, reference.title, Text(TypeCode(top)), Text(as)});
            EndRow(table);
        }
        // Closes the row of a definition that nothing refers to; after a reference row it adds
        // nothing.
        EndRow(table);
    }
    return table;
}

// An attribute may occur in many attribute lists. The entries are sorted so that equal titles
// meet, and each such run becomes one listing with the elements of all its lists.
ReportTable* ReportWindow::BuildAttributeTable(bool exportFlag, bool summary) {
    const bool byName = sortByName != 0;
    g_sortByName = sortByName;
    XString title = summary ? Text("Attribute Summary")
                            : Replace("Attribute Cross Reference by %s", byName ? "Name" : "Title");
    std::vector<ColumnSpec> columns = NameTitle(byName);
    columns.push_back(Col("Type", "List of Identifier Refsm"));
    if (summary) {
        columns.push_back(Col("Summary"));
    } else {
        columns.push_back(Col("Allowable Values", "Allowable Values mmmmmmm"));
        columns.push_back(Col("Default", "REQUIREDmm"));
        std::vector<ColumnSpec> used = NameTitle(byName);
        // NameTitle has put a spare text on the second column only, so the first one is set here.
        used[0].spare = "Used in Element";
        columns.insert(columns.end(), used.begin(), used.end());
    }
    ReportTable* table = MakeTable(this, title, columns, exportFlag);
    if (!summary) {
        table->AddGroupHeading(Text("Attribute"), 0, 4);
        table->AddGroupHeading(Text("Used in Element"), 5, 6);
    }
    // One entry for each attribute in each list. `extra` keeps the list, since that is the way to
    // the elements using the attribute.
    std::vector<Listed> entries;
    const PtrRing<AttList>& lists = model_->ElementAttLists();
    for (auto* l = lists.FirstCell(); l; l = lists.NextCell(l))
        for (auto* a = l->data->attributes.FirstCell(); a; a = l->data->attributes.NextCell(a))
            entries.push_back({a->data, a->data->name, a->data->title, l->data});
    std::sort(entries.begin(), entries.end(), LessEntry);
    // Points into `entries`, which must not grow or be sorted again while the loop runs.
    const XString* previousTitle = nullptr;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Listed& entry = entries[i];
        if (IsOutsideRange(byName, entry.name, entry.title)) continue;
        // The elements of this entry were already gathered by the inner loop when the first entry
        // of the run was listed. Titles A, A, B give listings for the first and third entries.
        if (previousTitle && Compare(*previousTitle, entry.title) == 0) continue;
        previousTitle = &entry.title;
        auto* attribute = static_cast<const Attribute*>(entry.object);
        NameTitleCells(table, 0, byName, entry.name, entry.title);
        // Type, allowed values and default are taken from the first entry of the run.
        table->Column(2).AddText(Label(attribute->TypeLabelId()));
        if (summary) {
            XString comments;
            JoinComments(attribute->comments, comments);
            table->Column(3).AddText(comments);
            EndRow(table);
            continue;
        }
        Cells(table, 3, {AllowedValues(attribute), DefaultText(attribute)});
        // The elements of every list of the attributes of this title that sort next to it.
        std::vector<Listed> members;
        // Starts at i itself, so the attribute's own list is included, and stops at the first
        // different title.
        for (size_t j = i; j < entries.size() && Compare(entries[j].title, entry.title) == 0; ++j) {
            auto* list = static_cast<AttList*>(const_cast<void*>(entries[j].extra));
            for (auto* m = list->members.FirstCell(); m; m = list->members.NextCell(m)) {
                auto* member = static_cast<DefNode*>(m->data);
                members.push_back({member, ShownName(model_, member), member->title});
            }
        }
        // Sorted after all the lists have been read, so elements of different lists are mixed by
        // key instead of standing list by list.
        std::sort(members.begin(), members.end(), LessByKey);
        for (const Listed& member : members) {
            // The first element shares the attribute's open row; the following ones have blank
            // attribute columns.
            NameTitleCells(table, 5, byName, member.name, member.title);
            EndRow(table);
        }
        EndRow(table);
    }
    return table;
}

// Starts from the attribute lists and not from the element list, so an element without a list does
// not appear. The detailed form shows one row per attribute; the summary shows the comments of the
// element, its list and its attributes in turn.
ReportTable* ReportWindow::BuildElementAttributeTable(bool exportFlag, bool summary) {
    const bool byName = sortByName != 0;
    g_sortByName = sortByName;
    XString title = summary ? Replace("Element / Attribute %s", "Summary")
                            : Replace("Element / Attribute by %s", byName ? "Name" : "Title");
    std::vector<ColumnSpec> columns = NameTitle(byName);
    if (summary) {
        columns.push_back(Col("Type", "Attribute Listmm"));
        columns.push_back(Col("Summary"));
    } else {
        std::vector<ColumnSpec> attribute = NameTitle(byName);
        columns.insert(columns.end(), attribute.begin(), attribute.end());
        columns.push_back(Col("Type", "List of Identifier Refsm"));
        columns.push_back(Col("Allowable Values", "Allowable Values mmmmmmm"));
        columns.push_back(Col("Default", "REQUIREDmm"));
    }
    ReportTable* table = MakeTable(this, title, columns, exportFlag);
    if (!summary) {
        // Columns 0 and 1 are the element, 2 and 3 the attribute's name and title, 4 to 6 its
        // type, allowed values and default.
        table->AddGroupHeading(Text("Element"), 0, 1);
        table->AddGroupHeading(Text("Attribute"), 2, 6);
    }
    std::vector<Listed> elements;
    const PtrRing<AttList>& lists = model_->ElementAttLists();
    for (auto* l = lists.FirstCell(); l; l = lists.NextCell(l))
        for (auto* m = l->data->members.FirstCell(); m; m = l->data->members.NextCell(m)) {
            auto* element = static_cast<DefNode*>(m->data);
            // Keeps the list through which the element was found, so an element that is a member
            // of two lists gets two entries, each with its own attributes.
            elements.push_back({element, ShownName(model_, element), element->title, l->data});
        }
    std::sort(elements.begin(), elements.end(), LessByKey);
    // Filtered before the loop so that the last entry is known and no separator follows it. The
    // pointers lead into `elements`, which must stay unchanged from here on.
    std::vector<const Listed*> shown;
    for (const Listed& entry : elements)
        if (!IsOutsideRange(byName, entry.name, entry.title)) shown.push_back(&entry);
    for (size_t i = 0; i < shown.size(); ++i) {
        const Listed& entry = *shown[i];
        auto* element = static_cast<const DefNode*>(entry.object);
        auto* list = static_cast<AttList*>(const_cast<void*>(entry.extra));
        std::vector<Listed> attributes = SortedAttributes(list);
        NameTitleCells(table, 0, byName, entry.name, entry.title);
        if (!summary) {
            for (const Listed& a : attributes) {
                auto* attribute = static_cast<const Attribute*>(a.object);
                // The first attribute joins the element's open row; EndRow then closes it, and
                // later attributes leave columns 0 and 1 blank.
                NameTitleCells(table, 2, byName, a.name, a.title);
                Cells(table, 4,
                      {Label(attribute->TypeLabelId()), AllowedValues(attribute), DefaultText(attribute)});
                EndRow(table);
            }
            // Needed for a list without attributes, where the element's row is still open.
            EndRow(table);
            continue;
        }
        XString comments;
        JoinComments(element->comments, comments);
        Cells(table, 2, {Text("Element"), comments});
        EndRow(table);
        JoinComments(list->comments, comments);
        // The list's name goes under the title heading, which is column 1 when sorting by name and
        // column 0 otherwise.
        table->Column(byName ? 1 : 0).AddText(list->name);
        Cells(table, 2, {Text("Attribute List"), comments});
        EndRow(table);
        for (const Listed& a : attributes) {
            auto* attribute = static_cast<const Attribute*>(a.object);
            JoinComments(attribute->comments, comments);
            // In the summary, attributes use the same two columns as the element above them; the
            // type column tells them apart.
            NameTitleCells(table, 0, byName, a.name, a.title);
            Cells(table, 2, {Text("Attribute"), comments});
            EndRow(table);
        }
        // Between elements only: three elements get two separators.
        if (i + 1 < shown.size()) SeparatorRow(table, exportFlag);
    }
    return table;
}

// Fills an own column set and leaves sorting, range test, names and row ends to ListRows.
ReportTable* ReportWindow::BuildNotationTable(bool exportFlag, bool summary) {
    const bool byName = sortByName != 0;
    g_sortByName = sortByName;
    std::vector<ColumnSpec> columns = NameTitle(byName);
    if (summary) {
        columns.push_back(Col("Summary"));
    } else {
        columns.push_back(Col("System Identifier", "System Identifiermmmmmmmmmmm"));
        columns.push_back(Col("Public Identifier", "Public Identifiermmmmmmmmmmm"));
        columns.push_back(Col("Attributes", "Attributesmmmmmmm"));
    }
    ReportTable* table =
        MakeTable(this, Text(summary ? "Notations Summary" : "Notations"), columns, exportFlag);
    std::vector<Listed> notations;
    const PtrRing<Notation>& ring = model_->Notations();
    for (auto* n = ring.FirstCell(); n; n = ring.NextCell(n))
        notations.push_back({n->data, n->data->name, n->data->title});
    ListRows<Notation>(this, table, notations, summary, [&](const Notation* notation) {
        Cells(table, 2, {notation->systemId, notation->publicId});
        // Each name is added below the one before in column 4, while the identifiers stay at the
        // top of theirs. ListRows levels the columns afterwards, so a notation with three
        // attributes takes at least three rows.
        for (const Listed& a : SortedAttributes(notation->attList))
            table->Column(4).AddText(a.name);
    });
    return table;
}

ReportTable* ReportWindow::BuildExternalParameterEntityTable(bool exportFlag, bool summary) {
    const bool byName = sortByName != 0;
    g_sortByName = sortByName;
    std::vector<ColumnSpec> columns = NameTitle(byName);
    if (summary) {
        columns.push_back(Col("Summary"));
    } else {
        columns.push_back(Col("System Identifier", "System Identifiermmmmmmmmmmmmmmmmmm"));
        columns.push_back(Col("Public Identifier", "Public Identifiermmmmmmmmmmmmmmmmmm"));
    }
    ReportTable* table =
        MakeTable(this, Text(summary ? "Ext. Par. Entities Summary" : "External Parameter Entities"), columns,
                  exportFlag);
    std::vector<Listed> entities;
    const PtrRing<Entity>& ring = model_->Entities();
    // Takes parameter entities without a text of their own. BuildEntityTable leaves exactly these
    // out of both its forms, so the three tables together list every entity once.
    for (auto* e = ring.FirstCell(); e; e = ring.NextCell(e))
        if (e->data->isParameter && !e->data->hasText)
            entities.push_back({e->data, e->data->name, e->data->title});
    ListRows<Entity>(this, table, entities, summary, [&](const Entity* entity) {
        Cells(table, 2, {entity->systemId, entity->publicId});
    });
    return table;
}

ReportTable* ReportWindow::BuildEntityTable(bool exportFlag, bool summary, bool local) {
    const bool byName = sortByName != 0;
    g_sortByName = sortByName;
    // The local summary is titled "Local Other Entities Summary".
    XString title = summary ? Replace(local ? "Local %s" : "External %s", "Other Entities Summary")
                            : Text(local ? "Local Entity" : "External Entity");
    std::vector<ColumnSpec> columns = NameTitle(byName);
    if (summary) {
        columns.push_back(Col("Type", "Processing Instruction"));
        columns.push_back(Col("Summary"));
    } else if (local) {
        columns.push_back(Col("Scope", "Local Instance"));
        columns.push_back(Col("Type", "Processing Instruction"));
        columns.push_back(Col("Value", "Valuemmmmmmmmmmmmmmmmmmmmmmmmmmmmmm"));
    } else {
        columns.push_back(Col("Type", "Processing Instruction"));
        columns.push_back(Col("System ID", "System IDmmmmmmmmmm"));
        columns.push_back(Col("Public ID", "Public IDmmmmmmmmmm"));
        columns.push_back(Col("Notations", "Data Typemmm"));
    }
    ReportTable* table = MakeTable(this, title, columns, exportFlag);
    std::vector<Listed> entities;
    const PtrRing<Entity>& ring = model_->Entities();
    for (auto* e = ring.FirstCell(); e; e = ring.NextCell(e)) {
        const Entity* entity = e->data;
        // The local table takes every entity with text, parameter entities included; the Scope
        // column tells those apart. The external table takes entities that have no text and are
        // not parameters.
        bool wanted = local ? entity->hasText != 0 : (!entity->hasText && !entity->isParameter);
        if (wanted) entities.push_back({entity, entity->name, entity->title});
    }
    std::sort(entities.begin(), entities.end(), LessByKey);
    for (const Listed& entry : entities) {
        if (IsOutsideRange(byName, entry.name, entry.title)) continue;
        auto* entity = static_cast<const Entity*>(entry.object);
        const char* type = EntityTypeText(entity->kind);
        NameTitleCells(table, 0, byName, entry.name, entry.title);
        if (summary) {
            XString comments;
            JoinComments(entity->comments, comments);
            Cells(table, 2, {Text(type), comments});
        } else if (local) {
            // Replacement texts keep their line ends and lose their tabs.
            table->Column(4).tabFlag = std::string(type) == "Replacement Text";
            Cells(table, 2,
                  {Text(entity->isParameter ? "Local Model" : "Local Instance"), Text(type), entity->text});
            // The flag stays with the column, so it is cleared once the one value it was meant for
            // has been added.
            table->Column(4).tabFlag = 0;
        } else {
            // An entity without a notation gets a blank last cell.
            Cells(table, 2,
                  {Text(type), entity->systemId, entity->publicId,
                   entity->notation ? entity->notation->name : XString()});
        }
        EndRow(table);
    }
    return table;
}

// Lists the terminals that stand directly in an element's content, and those in a parameter entity
// that the element refers to. Both kinds go into one vector first, so that they are sorted
// together under their element.
ReportTable* ReportWindow::BuildTerminalTable(bool exportFlag) {
    const bool byName = sortByName != 0;
    g_sortByName = sortByName;
    std::vector<ColumnSpec> columns = NameTitle(byName);
    columns.push_back(Col("Terminal Type", "Terminal Type"));
    columns.push_back(Col("In Parameter Entity", "In Parameter Entity"));
    ReportTable* table =
        MakeTable(this, Replace("Terminals by Element %s", byName ? "Name" : "Title"), columns, exportFlag);
    table->AddGroupHeading(Text("Element"), 0, 1);
    // Entries: the terminal (object), its parameter entity (extra) and the element it counts for.
    struct Entry {
        // The sort key: the element for which the terminal is listed, even where the terminal
        // itself stands in a parameter entity.
        Listed element;
        const ContentNode* terminal;
        const DefNode* entity;
    };
    std::vector<Entry> entries;
    ModelDefList& elements = model_->Elements();
    // FindNextTerminal takes no argument, so the list itself remembers the position. Do not start
    // another terminal search on the same list inside this loop.
    for (ContentNode* t = elements.FindFirstTerminal(); t; t = elements.FindNextTerminal()) {
        auto* top = static_cast<DefNode*>(Model::TopOf(t));
        entries.push_back({{top, ShownName(model_, top), top->title}, t, nullptr});
    }
    // Gathered first, so that the search is finished before the references are followed.
    std::vector<ContentNode*> inEntities;
    for (ContentNode* t = model_->ParamEntities().FindFirstTerminal(); t;
         t = model_->ParamEntities().FindNextTerminal())
        inEntities.push_back(t);
    // Covers the elements only, so a terminal is listed for an element that names the entity
    // itself, not for one that reaches it through another parameter entity.
    ReferenceIndex index({&elements});
    for (ContentNode* t : inEntities) {
        auto* entity = static_cast<DefNode*>(Model::TopOf(t));
        // One entry for each pair of terminal and reference: an entity with two terminals and
        // three references from elements adds six.
        for (ContentNode* r : index.Of(entity)) {
            auto* top = static_cast<DefNode*>(Model::TopOf(r));
            entries.push_back({{top, ShownName(model_, top), top->title}, t, entity});
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return LessByKey(a.element, b.element); });
    for (const Entry& entry : entries) {
        if (IsOutsideRange(byName, entry.element.name, entry.element.title)) continue;
        NameTitleCells(table, 0, byName, entry.element.name, entry.element.title);
        // The last cell is blank for a terminal that stands in the element itself.
        Cells(table, 2,
              {Text(TerminalText(entry.terminal->Type())),
               entry.entity ? ShownName(model_, entry.entity) : XString()});
        EndRow(table);
    }
    return table;
}

// Writes a block for each element: its comments, then its attribute list, then each attribute with
// its properties stacked in the description column. Elements without a list are included and get
// just their first row.
ReportTable* ReportWindow::BuildModelSummaryTable(bool exportFlag) {
    const bool byName = sortByName != 0;
    g_sortByName = sortByName;
    std::vector<ColumnSpec> columns = {Col("Element/Attribute", "Element/Attributem"),
                                       Col("Full Name", "mmmmmmmmmmmmmmmmmm")};
    // This swap and the two column numbers below must follow the same condition, or names would
    // appear under the title heading.
    if (!byName) std::swap(columns[0], columns[1]);
    columns.push_back(Col("Description", "Descriptionmmmmmmmmmmmmmmmmmmmmmmm"));
    ReportTable* table = MakeTable(this, Text("Model Summary"), columns, exportFlag);
    const int nameColumn = byName ? 0 : 1, titleColumn = byName ? 1 : 0;
    std::vector<Listed> elements;
    for (DefNode* d = model_->Elements().Head(); d; d = DefList::After(d))
        elements.push_back({d, ShownName(model_, d), d->title});
    std::sort(elements.begin(), elements.end(), LessByKey);
    std::vector<const Listed*> shown;
    for (const Listed& entry : elements)
        if (!IsOutsideRange(byName, entry.name, entry.title)) shown.push_back(&entry);
    for (size_t i = 0; i < shown.size(); ++i) {
        auto* element = static_cast<const DefNode*>(shown[i]->object);
        XString comments;
        JoinComments(element->comments, comments);
        table->Column(nameColumn).AddText(shown[i]->name);
        table->Column(titleColumn).AddText(shown[i]->title);
        table->Column(2).AddText(comments);
        EndRow(table);
        if (AttList* list = element->attList) {
            // Relies on the EndRow just before it: on a level table this gives exactly one blank
            // row before the list.
            EmptyRow(table);
            JoinComments(list->comments, comments);
            table->Column(titleColumn).AddText(list->name);
            table->Column(2).AddText(comments);
            EndRow(table);
            for (const Listed& a : SortedAttributes(list)) {
                auto* attribute = static_cast<const Attribute*>(a.object);
                EmptyRow(table);
                XString name(a.name);
                // The suffix is fixed text, so an attribute "id" is shown as "id = x". It goes on
                // a copy because the sorted entry is constant.
                name.AppendText(nullptr, u" = x");
                table->Column(nameColumn).AddText(name);
                table->Column(titleColumn).AddText(a.title);
                JoinComments(attribute->comments, comments);
                // An empty comment is not added, so the declared value then starts on the same row
                // as the attribute's name.
                if (comments.Length()) table->Column(2).AddText(comments);
                // Each call adds another text to column 2 below the one before. The other columns
                // stay behind until the EndRow after the last call brings them level.
                auto line = [&](const char* label, const XString& value) {
                    XString text = Text(label);
                    text.AppendText(nullptr, u" = ");
                    text.Append(value);
                    table->Column(2).AddText(text);
                };
                line("Declared Value", Label(attribute->TypeLabelId()));
                // Tests the declared value and not the text, so the line appears for these two
                // kinds even if no values are given.
                if (attribute->declaredValue == kValueNotation || attribute->declaredValue == kValueNameGroup)
                    line("Allowable Values", AllowedValues(attribute));
                XString defaults = DefaultText(attribute);
                // An empty label would otherwise leave a bare "Default = ".
                if (defaults.Length()) line("Default", defaults);
                EndRow(table);
            }
        }
        // As in the element and attribute summary, the last block is not followed by a separator.
        if (i + 1 < shown.size()) SeparatorRow(table, exportFlag);
    }
    return table;
}
