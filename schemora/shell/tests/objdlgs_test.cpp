// The dialogs over a model's declarations, each run through the responder on a new model: the
// attribute editor's rules and the model's refusal, the attribute list editor's report and
// Group/Ungroup, the notation editor, the entity editors and their lists.
#include "objdlgs.h"
#include "shell_fixture.h"

#include <set>

namespace {

using shell_test::Text;

std::string ItemText(HWND dialog, int id) {
    char text[1024] = "";
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

bool Enabled(HWND dialog, int id) {
    return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE;
}

void Click(HWND dialog, int id) {
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

void Type(HWND dialog, int id, const char* text) {
    ::SetDlgItemTextA(dialog, id, text);
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

void SelectRow(HWND dialog, int id, int row, int code = LBN_SELCHANGE) {
    ::SendDlgItemMessageA(dialog, id, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

std::vector<std::string> Rows(HWND dialog, int id) {
    std::vector<std::string> rows;
    HWND list = ::GetDlgItem(dialog, id);
    for (int i = 0, n = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0)); i < n; ++i) {
        char text[256] = "";
        ::SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        rows.emplace_back(text);
    }
    return rows;
}

class ObjectDialogTest : public shell_test::ModelWindowTest {
  protected:
    // Each template's `act` runs once on the dialog's first showing (then nothing more is done
    // to it); a dialog still open when its loop goes idle gets its Cancel button pressed.
    void Script(std::map<std::string, std::function<void(HWND)>> acts) {
        auto done = std::make_shared<std::map<HWND, int>>();
        Answer([acts, done](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            if (int& seen = (*done)[d.dialog]; seen++ > 0) {
                if (seen > 2) return IDCANCEL;
                standin::PressDialogButton(d.dialog, IDCANCEL);
                return std::nullopt;
            }
            auto act = acts.find(d.templateName);
            if (act == acts.end()) return IDCANCEL;
            act->second(d.dialog);
            return std::nullopt;
        });
    }

    // An element with an attribute list named "book-atts".
    AttList* ElementList(const char* element = "book") {
        AttList* list = model->GetAttList(true, FromText("book-atts"));
        model->AttachElementToAttList(FromText(element), list);
        return list;
    }

    Attribute* AddAttribute(AttList* list, const char* name, uint16_t declared, uint16_t kind) {
        auto* a = new Attribute;
        a->name = FromText(name);
        a->title = FromText(name);
        a->declaredValue = declared;
        a->defaultKind = kind;
        EXPECT_EQ(model->AddAttributeToList(&a, list), 1);
        return a;
    }

    // Runs the attribute editor on `name` of the list; the result and the last message.
    INT_PTR EditAttribute(AttList* list, std::string& name, std::function<void(HWND)> act,
                          bool elements = true) {
        Script({{"#1025", [act](HWND d) {
                     act(d);
                     standin::PressDialogButton(d, IDOK);
                 }}});
        XString text = FromText(name);
        CAttributeDlg dialog(g_frame, view, list, &text, elements);
        INT_PTR result = dialog.DoModal();
        name = Text(text);
        Answer(nullptr);
        return result;
    }
};

TEST_F(ObjectDialogTest, ANewAttributeStartsAsCdataImpliedAndValueTakesTheBlank) {
    AttList* list = ElementList();
    std::string name;
    bool cdata = false, implied = false, valueField = true;
    INT_PTR result = EditAttribute(list, name, [&](HWND d) {
        cdata = ::IsDlgButtonChecked(d, 437) == BST_CHECKED;
        implied = ::IsDlgButtonChecked(d, 456) == BST_CHECKED;
        valueField = Enabled(d, 312);
        Type(d, 311, "kind");
        Click(d, 453);
    });
    EXPECT_TRUE(cdata);
    EXPECT_TRUE(implied);
    EXPECT_FALSE(valueField);
    ASSERT_EQ(result, IDOK) << LastMessage();
    EXPECT_EQ(name, "kind");
    Attribute* stored = list->FindAttribute(FromText("kind"), model->Syntax()->generalNames);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->declaredValue, kValueCdata);
    EXPECT_EQ(stored->defaultKind, kDefaultValue);
    ASSERT_EQ(stored->defaultValues.Count(), 1u);
    EXPECT_EQ(Text(*stored->defaultValues.First()), " ");
    EXPECT_EQ(Text(stored->title), "kind") << "an empty title takes the name";
}

TEST_F(ObjectDialogTest, TheModelsRefusalKeepsTheAttributeDialogOpen) {
    // A list read with two attributes of one name: editing the first without renaming it passes
    // the dialog's own checks, but the model refuses to store it.
    AttList* list = ElementList();
    Attribute* first = AddAttribute(list, "id", kValueCdata, kDefaultImplied);
    auto* twin = new Attribute;
    twin->name = FromText("id");
    twin->title = FromText("id-2");
    twin->declaredValue = kValueCdata;
    twin->defaultKind = kDefaultImplied;
    ASSERT_EQ(model->ShareAttribute(&twin, false), 1);
    list->AddAttributeUnchecked(twin);

    std::string name = "id";
    bool open = false;
    Script({{"#1025", [&](HWND d) {
                 Click(d, 455); // REQUIRED
                 standin::PressDialogButton(d, IDOK);
                 open = ::IsWindow(d) && ::IsWindowVisible(d);
             }}});
    XString text = FromText(name);
    CAttributeDlg dialog(g_frame, view, list, &text, true);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL) << "nothing was stored, so the dialog may not report OK";
    Answer(nullptr);
    EXPECT_TRUE(open);
    EXPECT_EQ(LastMessage(), "Attribute Name [id] already exists");
    EXPECT_EQ(first->defaultKind, kDefaultImplied);
}

TEST_F(ObjectDialogTest, OkRefusesWhatBreaksTheRules) {
    struct Case {
        const char* what;
        std::function<void(HWND)> act;
        const char* message;
    };
    const Case cases[] = {
        {"bad name", [](HWND d) { Type(d, 311, "1st"); }, "Invalid attribute name."},
        {"taken name", [](HWND d) { Type(d, 311, "lang"); }, "Attribute Name [lang] already exists"},
        {"taken title",
         [](HWND d) {
             Type(d, 311, "x");
             Type(d, 318, "lang");
         },
         "Attribute Title [lang] already exists"},
        {"ID with a value",
         [](HWND d) {
             Type(d, 311, "x");
             Click(d, 448);
             Click(d, 454);
             Type(d, 312, "a");
         },
         "Default value of ID type must be IMPLIED or REQUIRED"},
        {"group without values",
         [](HWND d) {
             Type(d, 311, "x");
             Click(d, 452);
         },
         "Allowable value required."},
        {"group value not allowed",
         [](HWND d) {
             Type(d, 311, "x");
             Click(d, 452);
             Type(d, 314, "red");
             Click(d, 35);
             Click(d, 453);
             Type(d, 312, "blue");
         },
         "Invalid value."},
        {"empty NMTOKENS list",
         [](HWND d) {
             Type(d, 311, "x");
             Click(d, 441);
             Click(d, 454);
         },
         "Default Value required"},
        {"NUMBER not a number",
         [](HWND d) {
             Type(d, 311, "x");
             Click(d, 442);
             Click(d, 453);
             Type(d, 312, "ten");
         },
         "Invalid number."},
    };
    AttList* list = ElementList();
    AddAttribute(list, "lang", kValueCdata, kDefaultImplied);
    for (const Case& c : cases) {
        std::string name;
        EXPECT_EQ(EditAttribute(list, name, c.act), IDCANCEL) << c.what;
        EXPECT_EQ(LastMessage(), c.message) << c.what;
        EXPECT_EQ(list->attributes.Count(), 1u) << c.what;
    }
    std::string name;
    EXPECT_EQ(EditAttribute(list, name,
                            [](HWND d) {
                                Type(d, 311, "x");
                                Click(d, 448);
                                Click(d, 455);
                            }),
              IDOK)
        << "ID with REQUIRED is accepted";
}

TEST_F(ObjectDialogTest, ListDefaultsAndAllowedValuesGoInOneByOne) {
    AttList* list = ElementList();
    std::string name;
    std::string duplicate;
    ASSERT_EQ(EditAttribute(list, name,
                            [&](HWND d) {
                                Type(d, 311, "  tokens  ");
                                ::SendMessageA(d, WM_COMMAND, MAKEWPARAM(318, EN_SETFOCUS), 0);
                                Click(d, 441);
                                Click(d, 454);
                                for (const char* v : {"a", "b", "a"}) {
                                    Type(d, 312, v);
                                    Click(d, 37);
                                }
                                duplicate = LastMessage();
                            }),
              IDOK)
        << LastMessage();
    EXPECT_EQ(duplicate, "Default value [a] already exists.");
    EXPECT_EQ(name, "tokens") << "leaving the name field trims it";
    Attribute* stored = list->FindAttribute(FromText("tokens"), model->Syntax()->generalNames);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->declaredValue, kValueNmtokens);
    EXPECT_EQ(stored->defaultKind, kDefaultFixed);
    EXPECT_EQ(stored->defaultValues.Count(), 2u);
}

TEST_F(ObjectDialogTest, NotationAndEmptyElementListsRestrictTheTypes) {
    AttList* list = ElementList();
    std::string name;
    std::vector<int> disabled;
    auto record = [&](HWND d) {
        disabled.clear();
        for (int id = 437; id <= 458; ++id)
            if (!Enabled(d, id)) disabled.push_back(id);
    };
    EditAttribute(
        list, name,
        [&](HWND d) {
            Click(d, 52); // New Copy applies the restrictions again
            record(d);
        },
        false);
    EXPECT_EQ(disabled, (std::vector<int>{446, 447, 448, 449, 450, 451, 457, 458}));

    DefNode* book = model->GetElementDef(FromText("book"));
    book->AppendChild(new ContentNode(kTypeEmpty));
    view->LoadModel();
    DisplayNode* shown = nullptr;
    for (DisplayNode* root = view->Roots(); root && !shown; root = root->After())
        if (root->target == book) shown = root;
    ASSERT_NE(shown, nullptr);
    view->SelectNode(shown);
    EditAttribute(list, name, record);
    EXPECT_EQ(disabled, (std::vector<int>{451, 458}));
}

TEST_F(ObjectDialogTest, AttributeListReportsConflictsAndKeepsItsOwnRow) {
    AttList* list = ElementList();
    model->AttachElementToAttList(FromText("chapter"), list);
    model->AttachElementToAttList(FromText("part"), list);
    auto grouped = [&](const char* name, std::initializer_list<const char*> values) {
        Attribute* a = AddAttribute(list, name, kValueNameGroup, kDefaultImplied);
        for (const char* v : values)
            a->allowedValues.Append(new XString(FromText(v)));
    };
    AddAttribute(list, "id1", kValueId, kDefaultImplied);
    AddAttribute(list, "id2", kValueId, kDefaultImplied);
    grouped("colour", {"red", "green"});
    grouped("mood", {"blue", "red"});
    grouped("tone", {"red"});

    std::vector<std::string> members;
    std::string reported;
    bool ownRowKept = false;
    Script({{"#1024",
             [&](HWND d) {
                 members = Rows(d, 502);
                 SelectRow(d, 502, 0);
                 ownRowKept = ::SendDlgItemMessageA(d, 502, LB_GETCURSEL, 0, 0) == 2;
                 standin::PressDialogButton(d, IDOK);
             }},
            {"#1013", [&](HWND d) { reported = ItemText(d, IDC_TEXT_EDIT); }}});
    CAttributeListDlg dialog(g_frame, view, model->GetElementDef(FromText("chapter")));
    EXPECT_EQ(dialog.DoModal(), IDCANCEL) << "the report keeps the dialog open";
    Answer(nullptr);
    EXPECT_EQ(members, (std::vector<std::string>{"book", "part", "chapter"}));
    EXPECT_TRUE(ownRowKept);
    EXPECT_EQ(reported, "An attribute list can have at most one ID attribute. Duplicates found in :\r\n"
                        "        id1\r\n"
                        "        id2\r\n"
                        "   \r\n"
                        "Declared value must be unique in an attribute list. \r\n"
                        "Duplicated declared value: red........Duplicates found in :\r\n"
                        "        colour\r\n"
                        "        mood\r\n"
                        "        tone\r\n");
}

TEST_F(ObjectDialogTest, AListMadeForAnElementGoesAgainWhenLeftEmpty) {
    DefNode* book = model->GetElementDef(FromText("book"));
    for (bool ok : {false, true}) {
        std::string title;
        Script({{"#1024", [&, ok](HWND d) {
                     title = ItemText(d, 319);
                     if (ok) standin::PressDialogButton(d, IDOK);
                 }}});
        CAttributeListDlg dialog(g_frame, view, book);
        EXPECT_EQ(dialog.DoModal(), ok ? IDOK : IDCANCEL);
        Answer(nullptr);
        EXPECT_FALSE(title.empty());
        EXPECT_EQ(book->attList, nullptr) << ok;
        EXPECT_EQ(model->ElementAttLists().Count(), 0u) << ok;
    }
}

TEST_F(ObjectDialogTest, UngroupGivesTheElementItsOwnCopy) {
    AttList* shared = ElementList();
    model->AttachElementToAttList(FromText("chapter"), shared);
    AddAttribute(shared, "lang", kValueCdata, kDefaultImplied);
    shared->comments = new PtrRing<XString>;
    shared->comments->Append(new XString(FromText("shared")));
    bool ungroup = false, group = true;
    Script({{"#1024", [&](HWND d) {
                 ungroup = Enabled(d, 41);
                 group = Enabled(d, 38);
                 Click(d, 41);
                 standin::PressDialogButton(d, IDOK);
             }}});
    DefNode* chapter = model->GetElementDef(FromText("chapter"));
    CAttributeListDlg dialog(g_frame, view, chapter);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    Answer(nullptr);
    EXPECT_TRUE(ungroup);
    EXPECT_FALSE(group);
    ASSERT_NE(chapter->attList, nullptr);
    EXPECT_NE(chapter->attList, shared);
    EXPECT_EQ(model->GetElementDef(FromText("book"))->attList, shared);
    EXPECT_EQ(chapter->attList->attributes.First(), shared->attributes.First());
    ASSERT_NE(chapter->attList->comments, nullptr);
    EXPECT_EQ(Text(*chapter->attList->comments->First()), "shared");
    EXPECT_FALSE(chapter->attList->name.Equals(model->Syntax()->titles, shared->name));
}

TEST_F(ObjectDialogTest, NotationEditorStoresIdentifiersAndRefusesTakenTitles) {
    model->GetNotation(FromText("gif"));
    Notation* created = nullptr;
    bool systemChecked = false;
    std::string refused;
    Script({{"#1026", [&](HWND d) {
                 systemChecked = ::IsDlgButtonChecked(d, 108) == BST_CHECKED;
                 Type(d, 320, "png");
                 Type(d, 321, "gif");
                 standin::PressDialogButton(d, IDOK);
                 refused = LastMessage();
                 Type(d, 321, "");
                 standin::PressDialogButton(d, IDOK);
             }}});
    CNotationDlg editor(g_frame, view, &created);
    EXPECT_EQ(editor.DoModal(), IDOK);
    Answer(nullptr);
    EXPECT_TRUE(systemChecked);
    EXPECT_EQ(refused, "Data Type Title [gif] already exists");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(model->FindNotationByName(FromText("png")), created);
    EXPECT_EQ(Text(created->title), "png");
    EXPECT_EQ(created->hasSystem, 1);
    EXPECT_EQ(created->systemId.Length(), 0);
    EXPECT_EQ(created->hasPublic, 0);
}

TEST_F(ObjectDialogTest, NotationsManagerDeletesAndSelectsTheNext) {
    for (const char* n : {"a", "b", "c"})
        model->GetNotation(FromText(n));
    Entity* data = model->GetEntity(FromText("pic"), false);
    data->notation = model->FindNotationByName(FromText("c"));
    std::vector<std::string> after;
    std::string edit;
    Script({{"#1040", [&](HWND d) {
                 SelectRow(d, 512, 2);
                 Click(d, 46);
                 SelectRow(d, 512, 0);
                 Click(d, 46);
                 after = Rows(d, 526);
                 edit = ItemText(d, 42);
             }}});
    CNotationsDlg manager(g_frame, view, XString());
    manager.DoModal();
    Answer(nullptr);
    EXPECT_EQ(after, (std::vector<std::string>{"b"}));
    EXPECT_EQ(edit, "&Edit...");
    EXPECT_EQ(data->notation, nullptr) << "an entity never keeps a deleted notation";
}

TEST_F(ObjectDialogTest, AValueEditedOnSeveralLinesReachesTheEntity) {
    // "..." returns its value to the one-line edit, or, for several lines, keeps it from being
    // read back over the edited value.
    for (const char* edited : {"two", "first\r\nsecond"}) {
        Entity* entity = model->GetEntity(FromText("note"), false);
        entity->hasText = 1;
        entity->kind = kEntityText;
        entity->text = FromText("one");
        std::string shown;
        bool oneLine = false;
        Script({{"#1047",
                 [&](HWND d) {
                     Click(d, 50);
                     shown = ItemText(d, 328);
                     oneLine = Enabled(d, 328);
                     standin::PressDialogButton(d, IDOK);
                 }},
                {"#1055", [edited](HWND d) {
                     ::SetDlgItemTextA(d, 329, edited);
                     standin::PressDialogButton(d, IDOK);
                 }}});
        COtherEntityDlg editor(g_frame, nullptr, model, entity);
        EXPECT_EQ(editor.DoModal(), IDOK) << LastMessage();
        Answer(nullptr);
        EXPECT_EQ(Text(entity->text), edited);
        EXPECT_EQ(oneLine, std::string(edited).find('\n') == std::string::npos) << edited;
        if (oneLine) {
            EXPECT_EQ(shown, edited);
        }
    }
}

TEST_F(ObjectDialogTest, OtherEntityScopesNamesAndNotations) {
    Entity* other = model->GetEntity(FromText("Chap"), false);
    other->hasText = 1;
    struct Case {
        const char* what;
        std::function<void(HWND)> act;
        INT_PTR result;
        const char* message;
    };
    const Case cases[] = {
        {"#DEFAULT general",
         [](HWND d) {
             Type(d, 324, "#DEFAULT");
             Click(d, 471);
         },
         IDOK, ""},
        {"#DEFAULT parameter",
         [](HWND d) {
             Type(d, 324, "#DEFAULT");
             Click(d, 470);
         },
         IDCANCEL, "Invalid name"},
        {"case-blind duplicate", [](HWND d) { Type(d, 324, "chap"); }, IDCANCEL, "Duplicate name"},
        {"new notation",
         [](HWND d) {
             Type(d, 324, "logo");
             Click(d, 473);
             Click(d, 477);
             Type(d, 320, "svg");
         },
         IDOK, ""},
    };
    for (const Case& c : cases) {
        Entity* entity = model->GetEntity(FromText("fresh"), false);
        entity->hasText = 1;
        Script({{"#1047", [&c](HWND d) {
                     c.act(d);
                     standin::PressDialogButton(d, IDOK);
                 }}});
        COtherEntityDlg editor(g_frame, nullptr, model, entity);
        EXPECT_EQ(editor.DoModal(), c.result) << c.what;
        Answer(nullptr);
        if (c.result == IDCANCEL) {
            EXPECT_EQ(LastMessage(), c.message) << c.what;
        }
        if (c.result == IDOK) {
            model->RemoveEntity(entity);
            delete entity;
        }
    }
    Notation* svg = model->FindNotationByName(FromText("svg"));
    ASSERT_NE(svg, nullptr) << "the model gets the notation it did not know";

    // A sub-document switched to a local scope falls back to replacement text.
    Entity* sub = model->GetEntity(FromText("sub"), false);
    sub->kind = kEntitySubdoc;
    bool replacement = false;
    Script({{"#1047", [&](HWND d) {
                 Click(d, 471);
                 replacement = ::IsDlgButtonChecked(d, 474) == BST_CHECKED;
                 standin::PressDialogButton(d, IDOK);
             }}});
    COtherEntityDlg editor(g_frame, nullptr, model, sub);
    EXPECT_EQ(editor.DoModal(), IDOK);
    Answer(nullptr);
    EXPECT_TRUE(replacement);
    EXPECT_EQ(sub->kind, kEntityText);
    EXPECT_EQ(sub->hasText, 1);
    EXPECT_EQ(model->FindEntity(FromText("sub"), false), sub);
}

TEST_F(ObjectDialogTest, SubstitutionCodesByScopeAndIndex) {
    const uint32_t external[6] = {0, 0, 1, 2, 3, 4}, local[6] = {5, 8, 6, 7, 5, 5};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(COtherEntityDlg::SubstitutionCode(kScopeExternal, i), external[i]) << i;
        EXPECT_EQ(COtherEntityDlg::SubstitutionCode(kScopeLocalInstance, i), local[i]) << i;
    }
    const int index[10] = {0, 2, 3, 4, 5, 0, 2, 3, 1, 0};
    for (uint32_t code = 0; code < 10; ++code)
        EXPECT_EQ(COtherEntityDlg::SubstitutionIndex(code), index[code]) << code;
}

TEST_F(ObjectDialogTest, CancelledNewEntityLeavesListAndModifiedFlag) {
    model->SetModified(false, true);
    std::vector<std::string> rows;
    Script({{"#1046", [&](HWND d) {
                 Click(d, 29);
                 rows = Rows(d, 527);
             }}});
    Command(CMD_OTHER_ENTITIES);
    Answer(nullptr);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(model->Entities().Count(), 0u);
    EXPECT_FALSE(model->IsModified());
}

TEST_F(ObjectDialogTest, ExternalParameterEntitiesAndTheirOrder) {
    Script({{"#1044",
             [&](HWND d) {
                 Click(d, 29);
                 SelectRow(d, 527, 0);
                 Click(d, 35);
                 standin::PressDialogButton(d, IDOK);
             }},
            {"#1045", [](HWND d) {
                 Type(d, 324, "mods");
                 Type(d, 322, "mods.ent");
                 standin::PressDialogButton(d, IDOK);
             }}});
    Command(CMD_EXTERNAL_PE);
    Answer(nullptr);
    Entity* mods = model->FindEntity(FromText("mods"), true);
    ASSERT_NE(mods, nullptr);
    EXPECT_EQ(Text(mods->systemId), "mods.ent");
    EXPECT_EQ(mods->hasSystem, 1);
    EXPECT_EQ(mods->hasPublic, 0);
    PtrRing<Entity>::Cell* cursor = nullptr;
    EXPECT_EQ(model->FirstExternalParamEntity(cursor), mods);
}

TEST_F(ObjectDialogTest, TheInsertionOrderListsScrollTogetherByTheirOwnBar) {
    for (int i = 0; i < 30; ++i) {
        Entity* entity = model->GetEntity(FromText("ent" + std::to_string(100 + i)), true);
        ASSERT_NE(entity, nullptr);
        model->AddExternalParamEntity(entity, nullptr);
    }
    int orderTop = -1, titleTop = -1, declarationTop = -1, position = -1, pagedTop = -1;
    Script({{"#1044", [&](HWND d) {
                 HWND bar = ::GetDlgItem(d, 902);
                 ::SendMessageA(d, WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(bar));
                 ::SendMessageA(d, WM_VSCROLL, SB_PAGEDOWN, reinterpret_cast<LPARAM>(bar));
                 pagedTop = static_cast<int>(::SendDlgItemMessageA(d, 529, LB_GETTOPINDEX, 0, 0));
                 ::SendMessageA(d, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 100),
                                reinterpret_cast<LPARAM>(bar));
                 orderTop = static_cast<int>(::SendDlgItemMessageA(d, 529, LB_GETTOPINDEX, 0, 0));
                 titleTop = static_cast<int>(::SendDlgItemMessageA(d, 530, LB_GETTOPINDEX, 0, 0));
                 declarationTop = static_cast<int>(::SendDlgItemMessageA(d, 527, LB_GETTOPINDEX, 0, 0));
                 position = ::GetScrollPos(bar, SB_CTL);
                 standin::PressDialogButton(d, IDCANCEL);
             }}});
    Command(CMD_EXTERNAL_PE);
    Answer(nullptr);
    // A line step moves two rows, a page the visible rows less one; the thumb's end shows the last.
    EXPECT_GT(pagedTop, 2);
    EXPECT_GT(orderTop, pagedTop);
    EXPECT_EQ(titleTop, orderTop) << "both lists move together";
    EXPECT_EQ(declarationTop, 0) << "the declarations keep their place";
    EXPECT_EQ(position, 100);
}

} // namespace
