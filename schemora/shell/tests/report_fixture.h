// The program started on the report tests' small book model, imported from fixture.dtd, with a
// report view to build reports in.
#pragma once

#include "dialogs.h"
#include "report.h"
#include "shell_fixture.h"

#include <fstream>
#include <sstream>
#include <string>

namespace report_test {

using shell_test::Text;

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ReportTest : public shell_test::ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        Settings(std::string("[Import]\nImpform0=") + shell_test::kImportFormat + "\nAdoptExternal=True\n");
        Start();
        AnswerFiles({std::string(SCHEMORA_TEST_SOURCE_DIR) + "/fixture.dtd"});
        Command(CMD_IMPORT);
        ASSERT_EQ(g_frame->treeViews.size(), 1u) << LastMessage();
        model = g_frame->FrontTree()->GetModel();
        Answer(nullptr);
        // A parameter entity holding character data, referenced from NOTE's content.
        DefNode* phrase = model->GetParamEntityDef(FromText("%PHRASE"));
        ASSERT_NE(phrase, nullptr);
        phrase->AppendChild(new ContentNode(kTypePcdata));
        DefNode* note = model->Elements().FindByName(FromText("NOTE"), model->Syntax()->generalNames);
        ASSERT_NE(note, nullptr);
        note->FirstContent()->AppendChild(new RefNode(phrase));
        // Comment lines of the book, joined with one blank by the summaries.
        DefNode* book = model->Root();
        ASSERT_NE(book, nullptr);
        book->comments = new PtrRing<XString>;
        book->comments->Append(new XString(FromText("The whole book.")));
        book->comments->Append(new XString(FromText("  Parts follow.")));
    }

    // A report view on the model (a new one each call).
    ReportWindow* OpenReport(int kind, int byName = 1, int all = 1, const char* from = "",
                             const char* to = "") {
        auto* view = static_cast<ReportWindow*>(g_app->OpenView(model, FromText("report"), 1));
        if (view) view->BuildReport(kind, byName, all, FromText(from), FromText(to));
        return view;
    }

    // The export's text with CR LF line ends read as LF and the date line taken out.
    std::string Exported(ReportWindow* view) {
        std::string path = work + "/export.txt";
        EXPECT_EQ(view->ExportToFile(path.c_str()), 1);
        std::string text = ReadFile(path), plain;
        for (size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain += text[i];
        // Title, empty line, model title, model root, then the date.
        size_t line = 0, at = 0;
        for (; line < 4 && at != std::string::npos; ++line)
            at = plain.find('\n', at) + 1;
        size_t end = plain.find('\n', at);
        if (at != std::string::npos && end != std::string::npos) plain.replace(at, end - at, "<date>");
        return plain;
    }

    Model* model = nullptr;
};

} // namespace report_test
