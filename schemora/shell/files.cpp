// Models in and out of the program: new models, model files, DTD import and export through the
// outside SGML libraries, DOCTYPE statement files and the program's clipboard format.
#include "settings.h"
#include "app.h"
#include "viewbase.h"
#include "statuspanel.h"
#include "mainframe.h"
#include "treeview.h"

#include "report.h"

#include "io/bindings.h"
#include "io/builder.h"
#include "io/clipboard.h"
#include "io/writer.h"
#include "undo.h"

#include "classlib/commondlg.h"
#include "win32/kernel_save.h"
#include "win32/win32.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// ImportDtd looks the syntax up in the environment under exactly this identifier. When no service
// answers to it, the import goes on with the case rules left as they stand.
constexpr const char* kSyntaxService = "+//Quorvex//ENVPTR Default 1.0 Concrete Syntax in Context//EN";
// Exports run through these two fixed libraries, while an import takes its pair from the settings
// that LoadFormats reads.
constexpr const char* kExportParser = "PARSECORE.DLL";
constexpr const char* kExportEntityManager = "ENTMGR.DLL";
constexpr const char* kDtdFilter = "SGML Document Type Definition (*.dtd)|*.dtd|All Files (*.*)|*.*||";
constexpr const char* kDoctypeFilter = "DTD Statement DCY file (*.dcy)|*.dcy|All Files (*.*)|*.*||";

// A filter of the string table ends with one "|"; the class library wants two.
std::string FilterOf(UINT id) {
    std::string filter = LoadProgramString(id);
    // The size is tested first because compare() throws when its start position lies beyond the
    // end of the string. "A|*.a|" becomes "A|*.a||", and a text that already ends in "||" is
    // returned unchanged.
    if (filter.size() < 2 || filter.compare(filter.size() - 2, 2, "||") != 0) filter += "|";
    return filter;
}

// The current folder belongs to the whole process and a file dialog may change it. Commands that
// remember the chosen folder must call CurrentFolder() before this, or they would store the start
// folder. With no start folder set, nothing happens.
void BackToStartFolder() {
    if (!g_prefs.startDir.empty()) SetCurrentDirectoryA(g_prefs.startDir.c_str());
}

// Returns a model the caller owns, with its undo recording suspended so that filling it leaves
// nothing to undo. Whoever keeps the model for editing must call Undo()->Resume() once it is
// filled.
Model* NewModelObject() {
    auto* model = new Model;
    model->SetCaseSensitivity(g_prefs.caseGeneral != 0, g_prefs.caseEntity != 0);
    model->Undo()->SuspendAndClear();
    return model;
}

// The file's name without folder and extension.
std::string BaseName(const std::string& path) {
    // Both separators count, whichever comes last. Only the last dot is cut, and only within the
    // name: "C:\v1.2\book.new.dtd" gives "book.new", and a folder with a dot in it does no harm.
    size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// A proxy of the same shape over the model nodes of a subtree (own children only).
ProxyNode* ProxyOf(ContentNode* node) {
    auto* proxy = new ProxyNode(node->Type());
    proxy->target = node;
    return proxy;
}

} // namespace

// Copies the subtree with an explicit stack, so a deep model does not use up the call stack. The
// returned root is newly allocated and is not kept here.
ProxyNode* ProxyTreeOf(ContentNode* top) {
    ProxyNode* root = ProxyOf(top);
    std::vector<std::pair<ContentNode*, ProxyNode*>> stack{{top, root}};
    while (!stack.empty()) {
        auto [node, proxy] = stack.back();
        stack.pop_back();
        // A node without children of its own becomes a leaf, so the copy does not run on into
        // content that belongs to another node.
        if (!node->HasOwnChildren()) continue;
        for (auto* c = static_cast<ContentNode*>(node->FirstChild()); c;
             c = static_cast<ContentNode*>(c->Next())) {
            ProxyNode* child = ProxyOf(c);
            // Children are appended as they are met, before any of them is taken from the stack.
            // Their order is therefore the model's, although the last child is expanded first.
            proxy->AppendChild(child);
            stack.push_back({c, child});
        }
    }
    return root;
}

// Takes over the model: if no view opens, the model is deleted here, and a caller that gets null
// must not touch its pointer again.
TreeWindow* QvxCMDIFrameWnd::OpenModelWindow(Model* model, const XString& caption) {
    QvxCView* view = g_app ? g_app->OpenView(model, caption, 0) : nullptr;
    if (!view) {
        delete model;
        return nullptr;
    }
    // The cast relies on view kind 0, asked for above, being a TreeWindow. The tree is filled only
    // now, from a model that is already complete.
    auto* tree = static_cast<TreeWindow*>(view);
    tree->LoadModel();
    return tree;
}

// The path follows the message text directly, so the string resource has to bring its own
// separator at the end.
void QvxCMDIFrameWnd::ShowPathError(UINT id, const char* path) {
    XString message = FromText(LoadProgramString(id));
    message.Append(FromText(path));
    ShowMessage(message, 1);
}

// --- new and open ---------------------------------------------------------------------------------

void QvxCMDIFrameWnd::NewModel() {
    Model* model = NewModelObject();
    model->SetRoot(model->GetElementDef(FromText(LoadProgramString(kStrUntitled)))->name);
    // Recording starts after the root element is made, so the user cannot undo a new model into
    // one without a root.
    model->Undo()->Resume();
    int n = 1;
    // Bit n-1 of untitledNumbers marks number n as used, and the lowest free one is taken. With
    // bits 0, 1 and 3 set (11), n stops at 3 and the mask becomes 15.
    while (n <= 16 && (untitledNumbers & (1u << (n - 1))))
        ++n;
    // When all sixteen numbers are used the loop ends at 17. The number falls back to 16, which
    // several models may then share, and the shift stays inside the 16-bit mask.
    if (n > 16) n = 16;
    untitledNumbers = static_cast<uint16_t>(untitledNumbers | (1u << (n - 1)));
    XString title = FromText(LoadProgramString(IDS_UNTITLED_TITLE));
    title.Append(XString().SetInteger(n, 1));
    QvxCView* view = g_app ? g_app->OpenView(model, title, 0) : nullptr;
    if (!view) {
        delete model;
        return;
    }
    // The title is read back from the view's document, which may carry another text than the one
    // asked for. The text built here serves when there is no document or its title is empty.
    std::string docTitle = view->GetDocument() ? std::string(view->GetDocument()->GetTitle()) : ToText(title);
    if (docTitle.empty()) docTitle = ToText(title);
    model->SetTitle(FromText(docTitle.substr(0, 128)));
    // Setting root and title counts as no change by the user, so the mark is cleared after both.
    model->SetModified(false, true);
    static_cast<TreeWindow*>(view)->LoadModel();
}

void QvxCMDIFrameWnd::OpenCommand() {
    std::string filter = FilterOf(IDS_MBF_FILTER);
    TreeWindow* front = FrontTree();
    // The front model's path is handed over as a hint for the folder in which the dialog starts.
    // It is empty when no tree is open.
    std::string folder = DialogFolder(IDS_SECTION_INIT, IDS_KEY_DIRECTORY,
                                      front && front->GetModel() ? ToText(front->GetModel()->filePath) : "");
    CFileDialog dialog(TRUE, ".mbf", "*.mbf", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str(), this);
    if (!folder.empty()) dialog.m_ofn.lpstrInitialDir = folder.c_str();
    if (dialog.DoModal() == IDOK) {
        std::string path = static_cast<const char*>(dialog.GetPathName());
        OpenModelFile(path.c_str(), this);
        // The folder is remembered whether or not the file could be read, and it must be stored
        // before BackToStartFolder changes it.
        WriteSettingText(CurrentFolder(), IDS_SECTION_INIT, IDS_KEY_DIRECTORY);
    }
    BackToStartFolder();
}

// The common run behind opening, saving, import and export. Clipboard transfers drive a pump of
// their own and so leave the counts and the status line alone.
int QvxCMDIFrameWnd::RunPump(MainFramePort* progress, ParseEngine* engine, TokenSource* source,
                             TokenSink* sink, EntityManagerBinding* entities, const SyntaxServices* syntax,
                             int* errorsSeen, int* warningsSeen, bool* stopped) {
    TokenPump pump(engine, source, sink, entities, syntax);
    int result = pump.Run(progress);
    if (stopped) *stopped = pump.FatalReported();
    // The two flags are only ever raised, never lowered: callers must start them at 0. Each of the
    // three output pointers may be null, and the stopped flag is written on every run.
    if (errorsSeen && pump.ErrorCount() > 0) *errorsSeen = 1;
    if (warningsSeen && pump.WarningCount() > 0) *warningsSeen = 1;
    // The pump has put its messages in the history. The history is not opened over what the
    // user types next (a file name, a command): the status line says where they are.
    lastRunErrors = static_cast<int>(pump.ErrorCount());
    lastRunWarnings = static_cast<int>(pump.WarningCount());
    ShowRunReport();
    return result;
}

void QvxCMDIFrameWnd::ShowRunReport() {
    // A run without errors and warnings leaves the status line to the caller's own message.
    if (!lastRunErrors && !lastRunWarnings) return;
    std::string text = LoadProgramString(IDS_PUMP_REPORTED);
    // Each placeholder is three characters long, hence the 3 in replace(), and only its first
    // occurrence is filled. "%s1 errors, %s2 warnings" with counts 2 and 5 gives "2 errors, 5
    // warnings". A translation may leave one out or change their order.
    for (auto [placeholder, count] : {std::pair{"%s1", lastRunErrors}, {"%s2", lastRunWarnings}})
        if (size_t at = text.find(placeholder); at != std::string::npos)
            text.replace(at, 3, std::to_string(count));
    ShowMessage(FromText(text), lastRunErrors ? 1 : 0);
}

int QvxCMDIFrameWnd::OpenModelFile(const char* path, MainFramePort* progress) {
    FileTokenSource source(4096);
    // The file is opened before a model is made, so a path that cannot be read leaves nothing to
    // free.
    if (!source.Open(path)) {
        ShowPathError(IDS_READ_ERROR, path);
        return 0;
    }
    Model* model = NewModelObject();
    model->filePath.Assign(FromText(path));
    XString caption;
    model->GetCaption(caption);
    int errors = 0;
    int result;
    {
        // Factory and builder work on the model and its syntax. This block ends their lives before
        // the model can be deleted below.
        PumpStateFactory factory(model->Syntax());
        ModelBuilder builder(model, nullptr, false, true, kModelFileOptions);
        result = RunPump(progress, &factory, &source, &builder, nullptr, model->Syntax(), &errors);
        // A pump may run to its end over content the builder could not put together, so damage
        // counts as failure whatever the pump returned.
        if (builder.Damaged()) result = 0;
    }
    // Building the model marks it as changed, but it still equals its file.
    model->SetModified(false, true);
    if (!result) {
        delete model;
        return 0;
    }
    if (!OpenModelWindow(model, caption)) return 0;
    // Undo stays suspended until the window has loaded the tree, so the first recorded step is the
    // user's own.
    model->Undo()->Resume();
    // A model read with errors may lack part of its file. Without a path, SaveModelAs asks for a
    // name instead of writing over that file unasked.
    if (errors)
        model->filePath.Clear();
    else
        ShowMessageId(IDS_MODEL_READ, 0);
    return result;
}

// --- save ------------------------------------------------------------------------------------------

bool QvxCMDIFrameWnd::ConfirmIncompleteModel(Model* model) {
    // The set holds the models whose import reported errors or warnings. A successful save or
    // export removes them, so the question then stops coming.
    if (!incompleteImports.count(model)) return true;
    std::string text = LoadProgramString(IDS_IMPORT_INCOMPLETE);
    return ::MessageBoxA(m_hWnd, text.c_str(), LoadProgramString(IDS_PRODUCT).c_str(),
                         MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

// Writes straight to the known path unless there is none or force is set; otherwise a dialog asks
// for it. The result is 0 for a cancelled dialog and a declined question as well as for a failed
// write, so callers must not go on to close a model on 0.
int QvxCMDIFrameWnd::SaveModelAs(Model* model, QvxCView*, UINT titleId, int force) {
    if (model->filePath.Length() && !force) {
        if (!ConfirmIncompleteModel(model)) return 0;
        return SaveModelFile(model, this, ToText(model->filePath).c_str());
    }
    std::string filter = FilterOf(IDS_MBF_FILTER);
    std::string title = LoadProgramString(titleId).substr(0, 31);
    std::string folder = DialogFolder(IDS_SECTION_INIT, IDS_KEY_DIRECTORY, ToText(model->filePath));
    CFileDialog dialog(FALSE, "mbf", "*.mbf", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str(), this);
    // The dialog keeps only a pointer to this text, as it does for the folder below. Both strings
    // must outlive DoModal and cannot be temporaries.
    dialog.m_ofn.lpstrTitle = title.c_str();
    if (!folder.empty()) dialog.m_ofn.lpstrInitialDir = folder.c_str();
    if (dialog.DoModal() != IDOK) return 0;
    // Asked once the name is chosen, so that nothing typed for the dialog answers the question.
    if (!ConfirmIncompleteModel(model)) return 0;
    std::string path = static_cast<const char*>(dialog.GetPathName());
    int result = SaveModelFile(model, this, path.c_str());
    WriteSettingText(CurrentFolder(), IDS_SECTION_INIT, IDS_KEY_DIRECTORY);
    return result;
}

int QvxCMDIFrameWnd::SaveModelFile(Model* model, MainFramePort* progress, const char* path) {
    // ExportDtd sets these two flags on the same model from the preferences. They are set anew for
    // each save, so that a model file holds all definitions whatever was exported before.
    model->documentTypeFlag = 1;
    model->allDefinitionsFlag = 1;
    // The sink writes aside and puts the file in place only when the whole model is written: a
    // failed save leaves the old file as it was.
    FileTokenSink sink;
    if (!sink.Open(path)) {
        ShowPathError(IDS_WRITE_ERROR, path);
        return 0;
    }
    int errors = 0;
    PumpStateFactory factory(model->Syntax());
    ModelTokenSource source(model, true);
    int result = RunPump(progress, &factory, &source, &sink, nullptr, model->Syntax(), &errors);
    if (result && !sink.Written()) {
        // The pump ran, but the file could not be finished or put in place: the old one stays.
        ShowPathError(IDS_WRITE_ERROR, path);
        result = 0;
    }
    if (!result) return 0;
    // From here on the save has succeeded. Only now does the model take the new path, so a failed
    // "save as" leaves it tied to its former file.
    model->filePath.Assign(FromText(path));
    model->ClearScratchLinks();
    // The views are told because path and scratch links have changed; a model without a root has
    // nothing to pass on.
    if (model->Root()) model->NotifyViews(model->Root(), kChangeInPlace);
    incompleteImports.erase(model);
    // When the pump reported errors the file is in place, but the model stays marked as changed
    // and keeps its undo steps.
    if (!errors) {
        model->SetModified(false, true);
        // The pair empties the undo list and starts recording again. Undo therefore reaches back
        // to the last clean save and no further.
        model->Undo()->SuspendAndClear();
        model->Undo()->Resume();
        ShowMessageId(IDS_MODEL_WRITTEN, 0);
    }
    return result;
}

// --- import and export ----------------------------------------------------------------------------

void QvxCMDIFrameWnd::LoadFormats(bool import) {
    // Entry i of formatNames, parserSpecs and entitySpecs describes one format. Only formatNames
    // is emptied, so its size tells how many entries of the other two are valid. Import and export
    // share the lists, and each command loads them afresh.
    formatNames.clear();
    for (int i = 0; i < kMaxFormats; ++i) {
        IniList list;
        // Reading stops at the first number that is missing or has fewer than four items. The
        // formats must be numbered without gaps, or the later ones are not seen.
        if (!ReadSetting(list, import ? IDS_SECTION_IMPORT : IDS_SECTION_EXPORT,
                         import ? IDS_KEY_IMPFORM : IDS_KEY_EXPFORM, i) ||
            list.Count() < 4)
            break;
        IniValue item;
        std::string texts[4];
        for (int k = 0; k < 4; ++k)
            if (list.GetItem(k, item)) texts[k] = item.Text();
        formatNames.push_back(texts[0] + "|" + texts[1]);
        parserSpecs[i] = texts[2];
        entitySpecs[i] = texts[3];
    }
}

namespace {

// The import or export dialog's filter: each format's pattern as description and pattern, then
// all files.
std::string FormatFilter(const std::vector<std::string>& formats) {
    std::string filter;
    for (const std::string& f : formats) {
        // "SGML|*.dtd" contributes "*.dtd|*.dtd|". If there were no bar, npos + 1 would wrap to 0
        // and the whole text would serve as the pattern.
        std::string pattern = f.substr(f.find('|') + 1);
        filter += pattern + "|" + pattern + "|";
    }
    return filter + "All Files (*.*)|*.*||";
}

} // namespace

int QvxCMDIFrameWnd::ImportCommand() {
    LoadFormats(true);
    // The preference may point past a list that has become shorter, so an index out of range falls
    // back to the first format. Parser and entity manager are settled here, before the dialog, and
    // do not follow the filter the user picks in it.
    int index = g_prefs.importFormat >= 0 && g_prefs.importFormat < static_cast<int>(formatNames.size())
                    ? g_prefs.importFormat
                    : 0;
    std::string parser = formatNames.empty() ? std::string() : parserSpecs[index];
    std::string entities = formatNames.empty() ? std::string() : entitySpecs[index];
    std::string filter = formatNames.empty() ? std::string(kDtdFilter) : FormatFilter(formatNames);
    std::string title = LoadProgramString(IDS_SECTION_IMPORT);
    std::string folder = DialogFolder(IDS_SECTION_IMPORT, IDS_KEY_DIRECTORY);
    CFileDialog dialog(TRUE, "dtd", "*.dtd", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str(), this);
    dialog.m_ofn.lpstrTitle = title.c_str();
    if (!folder.empty()) dialog.m_ofn.lpstrInitialDir = folder.c_str();
    if (dialog.DoModal() != IDOK) {
        BackToStartFolder();
        return 0;
    }
    std::string path = static_cast<const char*>(dialog.GetPathName());
    WriteSettingText(CurrentFolder(), IDS_SECTION_IMPORT, IDS_KEY_DIRECTORY);
    // DoctypeStatement names this path as the DTD's system identifier, so an import changes the
    // statement too.
    g_prefs.lastDtdPath = path;
    BackToStartFolder();
    DtdEditorApp::DrainMessageQueue();
    CWaitCursor wait;

    Model* model = NewModelObject();
    model->SetTitle(FromText(BaseName(path)));
    model->SetModified(false, true);
    XString caption;
    model->GetCaption(caption);
    int result = ImportDtd(model, this, path.c_str(), parser, entities, g_prefs.adoptExternal, 0,
                           g_prefs.firstComment);
    // Importing changes the model, which would otherwise ask to be saved before the user has done
    // anything. A validation message further down sets the mark again.
    model->SetModified(false, true);
    if (!result) {
        // The set is keyed by address. Left in, the entry could be taken for that of a later model
        // allocated at the same place.
        incompleteImports.erase(model);
        delete model;
        return 0;
    }
    TreeWindow* tree = OpenModelWindow(model, caption);
    if (!tree) return 0;
    model->Undo()->Resume();
    ShowMessageId(IDS_VALIDATING_MODEL, 0);
    XString message;
    tree->ValidateNextElement(message, false);
    if (message.Length()) {
        // An invalid model stays open for repair: the import only reports the message and marks
        // the model as changed. ExportCommand, by contrast, refuses on the same message.
        ShowMessage(message, 1);
        model->SetModified(true);
    }
    // What the import reported stays the last word of the status line.
    ShowRunReport();
    return result;
}

int QvxCMDIFrameWnd::ImportDtd(Model* model, MainFramePort* progress, const char* path,
                               const std::string& parserSpec, const std::string& entitySpec,
                               int adoptExternal, int option, int firstComment) {
    (void)option;
    // The old counts go first, so an import that ends before its pump runs does not leave those of
    // an earlier run behind.
    lastRunErrors = lastRunWarnings = 0;
    EnvObject* environment = EnvAcquireEnvironment();
    if (EnvObject* service = EnvFindService(environment, kSyntaxService)) {
        // This alters the environment's own syntax object, not a copy, and it is done before the
        // parser binding is made. The sense is reversed: a case-sensitive model gives 0, which
        // means no folding of general names.
        EnvConcreteSyntax* syntax = EnvServicePayload<EnvSyntaxPointer>(service)->syntax;
        syntax->substituteGeneral = model->GeneralCaseSensitive() ? 0 : 1;
        // Entity names keep their case, as in the reference concrete syntax: folding them would
        // merge aacute into Aacute and write names that the documents of the DTD do not use.
        // Only a DTD's own SGML declaration folds them. The model's entity comparer still follows
        // the preference for the user's lookups and edits.
        syntax->substituteEntity = 0;
        EnvRelease(service);
    }
    EnvRelease(environment);

    // The builder's options: the first comment gives a definition's title when asked.
    uint16_t options = firstComment ? uint16_t(kModelFileOptions) : uint16_t(kTakeTitles | kTakeComments);
    auto builder = std::make_unique<ModelBuilder>(model, nullptr, adoptExternal != 0, false, options);
    std::unique_ptr<ParserBinding> parser;
    if (!parserSpec.empty()) {
        parser = std::make_unique<ParserBinding>(FromText(parserSpec));
        // A nonzero status means the library cannot be used. Dropping the binding makes the test
        // before the run fail, and the import returns 0.
        if (parser->Status()) parser.reset();
    }
    auto entities = std::make_unique<EntityManagerBinding>();
    std::unique_ptr<TokenSource> input;
    // The input stream is made by the entity manager, so it exists only once that has loaded.
    if (!entitySpec.empty() && entities->Load(entitySpec.c_str())) {
        input.reset(entities->CreateStdIn(path));
        if (!input) {
            ShowPathError(IDS_READ_ERROR, path);
            model->SetModified(false, true);
        }
    }
    int result = 0;
    if (parser && input && builder) {
        int errors = 0, warnings = 0;
        bool stopped = false;
        result = RunPump(progress, parser.get(), input.get(), builder.get(), entities.get(), model->Syntax(),
                         &errors, &warnings, &stopped);
        // The parser hands each run's declarations over as it goes: a DTD it could not read to
        // its end is refused as a whole, wherever the error stands.
        if (builder->Damaged() || stopped) result = 0;
        // The parser reports what of the DTD it left out (repeated or case-folded names) and
        // what it took though it is wrong: the model's first save or export asks.
        if (result && (errors || warnings)) incompleteImports.insert(model);
        // The path goes when anything failed, so a later save asks for a name. The message of
        // success appears only without errors and warnings, because otherwise it would replace the
        // report RunPump has just shown.
        if (errors || !result)
            model->filePath.Clear();
        else if (!warnings)
            ShowMessageId(IDS_MODEL_READ, 0);
    }
    // The input came from the entity manager and must be gone before it. The parser in turn goes
    // before the builder it has been feeding.
    input.reset();
    entities.reset();
    parser.reset();
    builder.reset();
    return result;
}

void QvxCMDIFrameWnd::ExportCommand() {
    TreeWindow* tree = activeIsTree ? FrontTree() : nullptr;
    if (tree && tree->GetModel()) {
        Model* model = tree->GetModel();
        ShowMessageId(IDS_VALIDATING_MODEL, 0);
        XString message;
        // Nothing is written from an invalid model: the first message ends the command before any
        // dialog opens.
        tree->ValidateNextElement(message, false);
        if (message.Length()) {
            ShowMessage(message, 1);
            return;
        }
        LoadFormats(false);
        std::string filter = formatNames.empty() ? std::string(kDtdFilter) : FormatFilter(formatNames);
        std::string title = LoadProgramString(IDS_SECTION_EXPORT);
        std::string folder = DialogFolder(IDS_SECTION_EXPORT, IDS_KEY_DIRECTORY, ToText(model->filePath));
        CFileDialog dialog(FALSE, "dtd", "*.dtd", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str(),
                           this);
        dialog.m_ofn.lpstrTitle = title.c_str();
        if (!folder.empty()) dialog.m_ofn.lpstrInitialDir = folder.c_str();
        // The question of an incomplete import comes once the name is chosen.
        if (dialog.DoModal() == IDOK && ConfirmIncompleteModel(model)) {
            std::string path = static_cast<const char*>(dialog.GetPathName());
            WriteSettingText(CurrentFolder(), IDS_SECTION_EXPORT, IDS_KEY_DIRECTORY);
            // Stored before WriteDoctypeFile runs, since the statement written there quotes this
            // path.
            g_prefs.lastDtdPath = path;
            ExportDtd(model, this, path.c_str(), kExportParser, kExportEntityManager,
                      g_prefs.exportUnreferenced, g_prefs.exportProlog, g_prefs.suppressComments);
            // When the DTD is written without its prolog, the DOCTYPE statement is offered as a
            // file of its own.
            if (!g_prefs.exportProlog) WriteDoctypeFile(model, path.c_str());
        }
        BackToStartFolder();
        return;
    }
    // Without an active tree the front report is exported instead, provided some tree view still
    // shows its model. Comparing the pointers is enough, and with no report in front the result is
    // the same message.
    ReportWindow* report = FrontReport();
    bool shown = false;
    for (QvxCView* v : treeViews)
        shown = shown || (report && v->GetModel() == report->GetModel());
    if (!shown)
        ShowMessageId(IDS_REPORT_MODEL_MISSING, 1);
    else
        report->ExportCommand();
    BackToStartFolder();
}

// Returns 1 once the pump has run, even if it reported errors, and 0 when parser or output could
// not be made ready. Callers that need to know of errors find them in the counts RunPump keeps.
int QvxCMDIFrameWnd::ExportDtd(Model* model, MainFramePort* progress, const char* path,
                               const std::string& parserSpec, const std::string& entitySpec, int unreferenced,
                               int doctype, int titlesAndComments) {
    DtdEditorApp::DrainMessageQueue();
    CWaitCursor wait;
    // These stay on the model after the export; SaveModelFile sets its own values again.
    model->documentTypeFlag = doctype;
    model->allDefinitionsFlag = unreferenced;
    // The suppress-comments value goes to the writer unchanged, as the titles-and-comments option.
    auto source = std::make_unique<ModelTokenSource>(model, titlesAndComments != 0);
    auto parser = std::make_unique<ParserBinding>(FromText(parserSpec));
    if (parser->Status()) parser.reset();
    auto entities = std::make_unique<EntityManagerBinding>();
    std::unique_ptr<TokenSink> output;
    if (entities->Load(entitySpec.c_str())) output.reset(entities->CreateStdOut(path));
    if (!output) {
        ShowPathError(IDS_WRITE_ERROR, path);
    }
    int ran = 0;
    if (parser && source && output) {
        int errors = 0;
        int result = RunPump(progress, parser.get(), source.get(), output.get(), entities.get(),
                             model->Syntax(), &errors);
        if (result && !errors) ShowMessageId(IDS_MODEL_WRITTEN, 0);
        // The user has agreed to the incomplete content by now, so later saves and exports of this
        // model do not ask again.
        if (result) incompleteImports.erase(model);
        ran = 1;
    }
    // The output stream belongs to the entity manager's library and has to be closed before that
    // is released.
    output.reset();
    entities.reset();
    return ran;
}

std::string QvxCMDIFrameWnd::DoctypeStatement(Model* model) const {
    // Looked up with find() rather than [], which would add an empty entry and is not possible in
    // a const method. A model without an entry and one with an empty name both get the untitled
    // text.
    auto entered = doctypeNames.find(model);
    std::string name = entered == doctypeNames.end() ? std::string() : entered->second;
    if (name.empty()) name = LoadProgramString(IDS_UNTITLED_TITLE);
    return LoadProgramString(IDS_DOCTYPE_OPEN) + name + LoadProgramString(IDS_DOCTYPE_SYSTEM) +
           g_prefs.lastDtdPath + LoadProgramString(IDS_DOCTYPE_CLOSE);
}

void QvxCMDIFrameWnd::SetDoctypeName(Model* model, const std::string& name) {
    doctypeNames[model] = name;
}

void QvxCMDIFrameWnd::WriteDoctypeFile(Model* model, const char* dtdPath) {
    std::string statement = DoctypeStatement(model);
    std::string title = LoadProgramString(IDS_SAVE_DOCTYPE);
    // Beside the DTD it names.
    std::string folder = FolderOf(dtdPath ? dtdPath : "");
    CFileDialog dialog(FALSE, "dcy", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kDoctypeFilter, this);
    dialog.m_ofn.lpstrTitle = title.c_str();
    if (!folder.empty()) dialog.m_ofn.lpstrInitialDir = folder.c_str();
    // Cancelling leaves the exported DTD as it is and writes no statement.
    if (dialog.DoModal() != IDOK) return;
    std::string path = static_cast<const char*>(dialog.GetPathName());
    // Saved whole as every file is: a failure leaves the old file as it was, and says so.
    if (!SaveWholeFile(path.c_str(), "dcy", statement.data(), static_cast<DWORD>(statement.size())))
        ShowPathError(IDS_WRITE_ERROR, path.c_str());
}

// --- clipboard ------------------------------------------------------------------------------------

void QvxCMDIFrameWnd::ClearClipboardScratch() {
    // The shape goes before the model because its proxies point at the model's nodes. Both
    // pointers are cleared, so calling this twice in a row does no harm. Any tree handed out by
    // ReadClipboardTree is dead afterwards.
    delete clipShape;
    clipShape = nullptr;
    delete clipModel;
    clipModel = nullptr;
}

// Copies the subtree into a scratch model, writes that as model text and puts text and shape into
// one clipboard block. The result is 1 only when the clipboard has accepted the block.
int QvxCMDIFrameWnd::CopyTreeToClipboard(ProxyNode* tree, UINT* messageId) {
    *messageId = 0;
    if (!::OpenClipboard(m_hWnd)) {
        *messageId = IDS_CLIPBOARD_OPEN;
        return 0;
    }
    CWaitCursor wait;
    ::EmptyClipboard();
    ClearClipboardScratch();
    int placed = 0;
    clipModel = new Model;
    // Names that differ only in case stay apart in the scratch model, whatever the preferences
    // say. ReadClipboardTree uses the same setting, so both directions agree.
    clipModel->SetCaseSensitivity(true, true);
    clipModel->Undo()->SuspendAndClear();
    clipModel->documentTypeFlag = 1;
    clipModel->allDefinitionsFlag = 1;
    // An artificial root element carries the copied content; on reading, the first child of the
    // root is where that content begins.
    DefNode* root = clipModel->GetElementDef(AppString("[CLIPROOT]"));
    clipModel->SetRoot(root->name);
    std::vector<uint8_t> shape = SubtreeShape(tree);
    if (ProxyNode* copied = clipModel->InsertCopy(root, tree, 2)) {
        // Only the content now in the scratch model is needed. The proxy tree that InsertCopy
        // returns is the caller's to free.
        delete copied;
        if (shape.empty()) {
            *messageId = IDS_TREE_TOO_BIG;
        } else {
            PumpStateFactory factory(clipModel->Syntax());
            ModelTokenSource source(clipModel, true);
            MemoryTokenSink sink;
            TokenPump pump(&factory, &source, &sink, nullptr, clipModel->Syntax());
            int result = pump.Run(nullptr);
            if (sink.Overflowed()) {
                *messageId = IDS_TREE_TOO_BIG;
            } else if (!result || pump.ErrorCount()) {
                *messageId = IDS_CLIP_MODEL_ERROR;
            } else {
                // The largest count that passes is 65535; 65536 would be stored as 0 in 16 bits.
                size_t count = sink.UnitCount();
                // The unit count is 16 bits: a longer text is refused before any block is made.
                if (count > 0xFFFF) {
                    *messageId = IDS_TREE_TOO_BIG;
                } else {
                    std::vector<uint16_t> units(count);
                    sink.CopyUnits(units.data(), &count);
                    HGLOBAL block = MakeClipboardBlock(units, shape);
                    if (!block)
                        *messageId = IDS_NO_MEMORY;
                    else if (!SetClipboardData(kClipboardFormat, block))
                        *messageId = IDS_CLIPBOARD_PUT;
                    else
                        placed = 1;
                }
            }
        }
    }
    ::CloseClipboard();
    ClearClipboardScratch();
    return placed;
}

// Rebuilds the copied tree in a scratch model and returns proxies over it. The result stays owned
// by clipShape and lives until the next copy, read or ClearClipboardScratch, so the caller must
// use it before then and not delete it.
ProxyNode* QvxCMDIFrameWnd::ReadClipboardTree(UINT* messageId) {
    *messageId = 0;
    CWaitCursor wait;
    ClearClipboardScratch();
    clipModel = new Model;
    clipModel->SetCaseSensitivity(true, true);
    clipModel->Undo()->SuspendAndClear();
    if (!::OpenClipboard(m_hWnd)) {
        *messageId = IDS_CLIPBOARD_OPEN;
        return nullptr;
    }
    // The handle belongs to the clipboard and may not be used after CloseClipboard. The content is
    // therefore copied into the two vectors while it is still open.
    HANDLE data = GetClipboardData(kClipboardFormat);
    std::vector<uint16_t> units;
    std::vector<uint8_t> shape;
    if (!data) {
        *messageId = IDS_CLIPBOARD_GET;
    } else if (!ReadClipboardBlock(static_cast<HGLOBAL>(data), units, shape)) {
        // The counts of the block are checked against its real size before anything is read.
        *messageId = IDS_CLIPBOARD_INVALID;
    } else {
        MemoryTokenSource source;
        source.SetUnits(units.data(), units.size());
        PumpStateFactory factory(clipModel->Syntax());
        ModelBuilder builder(clipModel, nullptr, true, false, kModelFileOptions);
        TokenPump pump(&factory, &source, &builder, nullptr, clipModel->Syntax());
        int result = pump.Run(nullptr);
        // Unlike a model file, which opens despite errors, clipboard text is refused at the first
        // one.
        if (!result || pump.ErrorCount() || builder.Damaged()) *messageId = IDS_CLIPBOARD_INVALID;
    }
    ::CloseClipboard();
    if (*messageId) return nullptr;

    DefNode* root = clipModel->Root();
    auto* first = root ? static_cast<ContentNode*>(root->FirstChild()) : nullptr;
    // The text gives the nodes and the shape bytes say how they hang together. Null means the two
    // do not fit, or that there was no content under the root.
    clipShape = ShapeTree(first, shape);
    if (!clipShape) {
        *messageId = IDS_CLIPBOARD_BAD_TREE;
        ClearClipboardScratch();
        return nullptr;
    }
    return clipShape;
}
