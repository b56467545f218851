// The dialogs over a model's declarations: the attribute editor and the attribute list editor,
// the notations manager and editor, the entity lists and editors with the multi-line value
// editor. Editors of one object work on a copy that OK hands to the model; the managers of a
// collection change the model at once.
#pragma once

#include "resource.h"

#include "classlib/app.h"
#include "classlib/classlib.h"
#include "classlib/dialog.h"
#include "classlib/docview.h"
#include "classlib/gdiobj.h"

#include "model.h"
#include "text/kitdlg.h"
#include "text/xstring.h"

#include "viewbase.h"
#include "treeview.h"

#include <memory>
#include <unordered_map>
#include <vector>

// Dialog templates.
enum : UINT {
    IDD_ATTLIST = 1024,
    IDD_ATTRIBUTE = 1025,
    IDD_NOTATION = 1026,
    IDD_NOTATIONS = 1040,
    IDD_EXT_PARAM_ENTITIES = 1044,
    IDD_EXT_PARAM_ENTITY = 1045,
    IDD_OTHER_ENTITIES = 1046,
    IDD_OTHER_ENTITY = 1047,
    IDD_ENTITY_VALUE = 1055,
    IDD_FIND_REPLACE = 1003,
    IDD_EDIT_ELEMENT = 1030,
    IDD_CHOOSE_ELEMENT = 1031,
    IDD_CHOOSE_CONNECTOR = 1032,
    IDD_CHOOSE_TERMINAL = 1033,
    IDD_EDIT_PARAM = 1038,
    IDD_CHOOSE_PARAM = 1039,
};

// String-table texts of these dialogs.
enum : UINT {
    IDS_INVALID_NAME = 4690,
    IDS_DUPLICATE_NAME = 4692,
    IDS_DUPLICATE_TITLE = 4693,
    IDS_READ_ONLY_SUFFIX = 4830,
    IDS_EXT_PE_SUMMARY = 4906,
    IDS_OTHER_SUMMARY = 4907,
    IDS_ATTRIBUTE_CAPTION = 5152,
    IDS_EDIT_BUTTON = 5282,
    IDS_READ_BUTTON = 5283,
    IDS_INVALID_REPLACE_NAME = 4651,
    IDS_ELEMENT_NAME_TAKEN = 4771,
    IDS_ELEMENT_TITLE_TAKEN = 4772,
    IDS_ELEMENT_NAME_REQUIRED = 4781,
    IDS_TERMINAL_FIXED = 4880,
    IDS_ELEMENT_SUMMARY = 4901,
    IDS_PARAM_SUMMARY = 4902,
};

// Radio ids by declared-value code (1-16) and default kind (0, 17-21).
extern const int kDeclaredValueRadioTable[22];

class CAttributeDlg : public KitDialog {
  public:
    CAttributeDlg(CWnd* parent, QvxCView* view, AttList* list, XString* name, bool elementList);
    ~CAttributeDlg() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int ValidateBindings() override;
    void OnCancel() override;

    // Process-wide state of the dialog class.
    static bool allowableValues;
    static int lastCommand;

    Attribute* copy = nullptr; // the working copy until OK hands it over
    Attribute* listed = nullptr;
    bool isNew = false;
    int declaredValue = -1, defaultKind = -1;
    bool defaultList = false;

  private:
    void LoadAttribute();
    void EnableAll(bool on);
    void EnableElementOnly();
    void ApplyRestrictions();
    void NormalizeEdit(int id);
    void DeclaredValueClicked(int id);
    void DefaultClicked(int id);
    void AddAllowable();
    void DeleteAllowable();
    void AddDefault();
    void DeleteDefault();
    bool ReadOnly() const;
    // The value's check by declared value: the message of a failure, or null.
    const char* CheckValue(int code, const XString& value, bool listForm) const;

    QvxCView* view_;
    Model* model_;
    AttList* list_;
    XString* nameOut_;
    XString name_;
    bool elementList_;
    std::unique_ptr<BoundValue> typeValue_, kindValue_;
    std::vector<std::unique_ptr<RadioBinding>> radios_;
    bool normalizing_ = false;
};

class CAttributeListDlg : public KitDialog {
  public:
    CAttributeListDlg(CWnd* parent, QvxCView* view, DefNode* element);
    CAttributeListDlg(CWnd* parent, QvxCView* view, Notation* notation);
    ~CAttributeListDlg() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int ValidateBindings() override;
    void OnCancel() override;

    AttList* list = nullptr;
    bool memberReadOnly = false;
    bool listReadOnly = false;
    int ownRow = -1;
    XString title;
    XString current;
    PtrRing<XString> reportLines;
    PtrRing<XString> reportedValues;
    uint16_t reportCount = 0;

  private:
    void Refill();
    void SetEditCaption(Attribute* attribute, bool readOnly);
    void AttributeSelected(bool doubleClick);
    void EditAttribute(bool isNew);
    void AddShared();
    void Group();
    void Ungroup();
    // The conflicts report; true when it has lines.
    bool BuildReport();
    void Report(const std::string& line);
    void ReportDuplicates(uint16_t declaredValue, const char* kind);
    // Removes an empty list of one member from the model.
    void DiscardEmptyList();
    const XString& MemberName() const;
    bool Notations() const { return notation_ != nullptr; }

    QvxCView* view_;
    Model* model_;
    DefNode* element_ = nullptr;
    Notation* notation_ = nullptr;
};

class CNotationDlg : public KitDialog {
  public:
    CNotationDlg(CWnd* parent, QvxCView* view, Notation** slot);
    ~CNotationDlg() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int ValidateBindings() override;
    void OnCancel() override;

    Notation* copy = nullptr;

  private:
    void ToggleIdentifier(bool system);
    bool readOnly_ = false;
    Model* model_;
    Notation** slot_;
};

class CNotationsDlg : public KitDialog {
  public:
    CNotationsDlg(CWnd* parent, QvxCView* view, const XString& name);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    Notation* current = nullptr;
    XString currentName;
    int rowsThatFit = 1;

  protected:
    LRESULT OnScrollMsg(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

  private:
    void Refill(int index);
    void SetEditCaption();
    void RowSelected(int listId);
    void UpdateScrollPosition();
    QvxCView* view_;
    Model* model_;
};

// Shared by the two entity lists: names and titles row for row, kept sorted by name.
class EntityListDlg : public KitDialog {
  public:
    EntityListDlg(UINT templateId, CWnd* parent, int32_t* position, Model* model);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    std::vector<Entity*> entities; // the rows of 527 and 528

  protected:
    LRESULT OnScrollMsg(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    virtual void NewEntity() = 0;
    virtual void EditEntity(int row) = 0;
    virtual void DeleteEntity(int row) = 0;
    virtual void AfterSelect() {}
    // Fills both lists from `entities` and selects a row.
    void Fill(int select);
    // Where a new entity goes among the sorted rows.
    size_t SortedPlace(const Entity* entity) const;
    void Resort(Entity* entity);
    void Select(int row);
    void UpdateButtons();
    int Selected() const;
    bool EntityReadOnly(const Entity* entity) const;
    // Moves the pair of lists of a scroll bar (901 or 902) to a top row.
    void ScrollLists(int bar, int top);
    int VisibleRows(int list) const;
    // The rows of the insertion-order lists (none in a dialog without them).
    virtual int OrderRows() const { return 0; }

    Model* model_;
};

class CExtParamEntitiesDlg : public EntityListDlg {
  public:
    CExtParamEntitiesDlg(CWnd* parent, int32_t* position, Model* model);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

    std::vector<Entity*> order; // rows of 529 and 530

  protected:
    void NewEntity() override;
    void EditEntity(int row) override;
    void DeleteEntity(int row) override;
    void AfterSelect() override;
    int OrderRows() const override { return static_cast<int>(order.size()); }
    void FillOrder(int select);
};

class COtherEntitiesDlg : public EntityListDlg {
  public:
    COtherEntitiesDlg(CWnd* parent, int32_t* position, Model* model);
    ~COtherEntitiesDlg() override;
    BOOL OnInitDialog() override;

    bool changed = false;

  protected:
    void NewEntity() override;
    void EditEntity(int row) override;
    void DeleteEntity(int row) override;
};

// Shared by the two entity editors: name, title, identifiers, summary and New Copy.
class EntityEditDlg : public KitDialog {
  public:
    EntityEditDlg(UINT templateId, CWnd* parent, int32_t* position, Model* model, Entity* entity);
    ~EntityEditDlg() override;

    bool newCopy = false;

  protected:
    bool ReadOnly() const;
    // Name and title checks of OK (the name checked by the caller); stores neither.
    bool CheckNameAndTitle(const XString& name, XString& title);
    void StoreNameAndTitle(const XString& name, const XString& title);
    void StoreIdentifiers(const XString& publicId, const XString& systemId);
    void OpenSummary(UINT captionId);
    void TakeComments();

    Model* model_;
    Entity* entity_;
    PtrRing<XString>* comments_ = nullptr; // the private copy, once made
};

class CExtParamEntityDlg : public EntityEditDlg {
  public:
    CExtParamEntityDlg(CWnd* parent, int32_t* position, Model* model, Entity* entity);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int ValidateBindings() override;
};

// Scope radios of the other-entity editor.
enum EntityScope : int { kScopeLocalModel = 0, kScopeLocalInstance = 1, kScopeExternal = 2 };

class COtherEntityDlg : public EntityEditDlg {
  public:
    COtherEntityDlg(CWnd* parent, int32_t* position, Model* model, Entity* entity);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int ValidateBindings() override;

    static int ScopeOf(const Entity& entity);
    static int SubstitutionIndex(uint32_t code);
    // The stored code for a scope and substitution index.
    static uint32_t SubstitutionCode(int scope, int index);

    int scope = kScopeLocalInstance;
    int substitution = 0;
    XString value; // the entity's value as edited, one line or several

  private:
    void UpdateControls();
    void EditValue();
};

class CEntityValueDlg : public KitDialog {
  public:
    CEntityValueDlg(CWnd* parent, int32_t* position, XString* value, bool readOnly);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

  private:
    XString* value_;
    bool readOnly_;
};

// Finds the references to one element or parameter entity in a tree view and retargets them.
class CFindReplaceNodeDlg : public KitDialog {
  public:
    CFindReplaceNodeDlg(CWnd* parent, ViewPort* view);
    ~CFindReplaceNodeDlg() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnCancel() override;

    int kind = kKindElement; // or kKindParamEntity
    XString findText, replaceText;
    DisplayNode* savedSelection;
    RECT savedVisible{};
    ProxyNode* searchRoot; // owned; its children copy the display roots
    // Model node to the display node that shows it, or null when only the search reaches it.
    std::unordered_map<const ContentNode*, DisplayNode*> index;
    ProxyNode* current = nullptr;
    std::vector<DisplayNode*> expanded; // expanded to show the current reference
    std::vector<DisplayNode*> elidedRuns, hiddenRuns;
    bool runsRecorded = false; // Cancel restores the runs (until a replacement)

  private:
    void BuildSearchTree(DisplayNode* start);
    void OpenElidedRuns();
    void RestoreElidedRuns();
    void RestoreView();
    // Forgets display nodes that a change of the view deleted.
    void ForgetVanishedDisplays();
    bool ShowNode(ProxyNode* node);
    DefNode* SearchedDefinition();
    bool FindNext(bool currentCounts);
    RefNode* CurrentReference() const;
    bool CanReplaceCurrent() const;
    void PruneSubtree(ProxyNode* node);
    bool ReplaceCurrent();
    void ReplaceAll();
    bool NamesValid(bool find, bool replace);
    bool Refuse(const char* message, bool plain);

    ViewPort* view_;
    Model* model_;
};

// --- choosers and the element editor --------------------------------------------------------------

// Whether the node's tree keeps its structure with the node retyped to a terminal type.
bool TerminalTypeFits(ContentNode* node, NodeType type);
// The Choose command on a model node: the chooser of its kind, or a beep; the dialog's result.
int RunChooseDialog(CWnd* parent, QvxCView* view, ContentNode* node);

class ChangeTerminalDlg : public KitDialog {
  public:
    ChangeTerminalDlg(CWnd* parent, int32_t* position, QvxCView* view, ContentNode* node);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int ValidateBindings() override;

  private:
    QvxCView* view_;
    ContentNode* node_;
};

// The terminal type of a new terminal node, not yet in a model.
class CChooseTerminalDlg : public KitDialog {
  public:
    CChooseTerminalDlg(CWnd* parent, int32_t* position, ContentNode* node);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int ValidateBindings() override;

  private:
    ContentNode* node_;
};

class CChooseConnectorDlg : public KitDialog {
  public:
    CChooseConnectorDlg(CWnd* parent, int32_t* position, QvxCView* view, ContentNode* node);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int ValidateBindings() override;

  private:
    QvxCView* view_;
    ContentNode* node_; // the selection: the connector or its occurrence indicator
    ContentNode* connector_;
};

class CChooseElementDlg : public KitDialog {
  public:
    CChooseElementDlg(CWnd* parent, int32_t* position, QvxCView* view, ContentNode* node);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int ValidateBindings() override;

    XString name; // without the parameter-entity marker

  private:
    bool Parameter() const;
    void Apply();
    QvxCView* view_;
    Model* model_;
    ContentNode* node_; // the selection: the reference or its occurrence indicator
    ContentNode* reference_;
    bool readOnly_ = false;
};

class CEditElementDlg : public KitDialog {
  public:
    CEditElementDlg(CWnd* parent, int32_t* position, QvxCView* view, DefNode* definition, bool nameEditable);
    ~CEditElementDlg() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int ValidateBindings() override;

    bool newCopy = false;
    int omitCode;
    XString name, title;

  private:
    bool Parameter() const;
    bool ReadOnly() const;
    // Name and title with their white space normalised; a blank title takes the name.
    void ReadFields();
    QvxCView* view_;
    Model* model_;
    DefNode* definition_;
    bool nameEditable_;
    PtrRing<XString>* comments_ = nullptr;
    bool commentsEdited_ = false;
};

// The tree view's and the frame's attribute-list command on a selected node: resolves it to an
// element definition ("Select an Element" when it is none) and tells the views when the element
// gained or lost its list.
void RunAttributeListCommand(CWnd* parent, QvxCView* view, ContentNode* selected);
