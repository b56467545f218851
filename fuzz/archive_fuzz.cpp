// Class-library archives: an object graph, strings and collections read from the bytes, and the
// MDI demo's note and shape files read as its documents. A damaged archive is refused with an
// archive exception and nothing else; what loads stores back to bytes that load the same.
#include "fuzz_support.h"

#include "mdidemo.h"

#include "classlib/archive.h"
#include "classlib/collections.h"
#include "classlib/files.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

// A serialisable node of a graph: a name and links to other nodes (shared or cyclic).
// Every node alive is listed: a load that stops halfway leaves the nodes it made unreachable
// (as the framework's archives do), and the target frees them after each input. A list in the
// order they were made, not a set by address: the run must not depend on where nodes lie.
class FuzzNode;
std::vector<FuzzNode*>& LiveNodes() {
    static std::vector<FuzzNode*> nodes;
    return nodes;
}

class FuzzNode : public CObject {
    DECLARE_SERIAL(FuzzNode)
  public:
    FuzzNode() { LiveNodes().push_back(this); }
    ~FuzzNode() override { std::erase(LiveNodes(), this); }
    CString m_name;
    CObArray m_links;
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            ar << m_name;
        else
            ar >> m_name;
        m_links.Serialize(ar);
    }
};
IMPLEMENT_SERIAL(FuzzNode, CObject, 1)

namespace {

// What one archive holds: a graph, a string list and numbers.
struct Content {
    CObject* root = nullptr;
    CStringArray strings;
    CDWordArray numbers;
    CMapStringToString map;
    void Serialize(CArchive& ar) {
        if (ar.IsStoring())
            ar << root;
        else
            root = ar.ReadObject(nullptr);
        strings.Serialize(ar);
        numbers.Serialize(ar);
        map.Serialize(ar);
    }
    ~Content() { DeleteGraph(); }
    // Nodes may share links: each is deleted once.
    void DeleteGraph() {
        std::vector<CObject*> seen;
        std::function<void(CObject*)> collect = [&](CObject* ob) {
            if (!ob || std::find(seen.begin(), seen.end(), ob) != seen.end()) return;
            seen.push_back(ob);
            if (auto* n = DYNAMIC_DOWNCAST(FuzzNode, ob))
                for (INT_PTR i = 0; i < n->m_links.GetSize(); ++i)
                    collect(n->m_links[i]);
        };
        collect(root);
        for (CObject* ob : seen)
            delete ob;
        root = nullptr;
    }
};

// Runs `body` on an archive over the bytes; false when it refused them. Any other exception is
// a fault of the reader.
bool Load(const uint8_t* data, size_t size, const std::function<void(CArchive&)>& body) {
    CMemFile file(data, static_cast<UINT>(size));
    CArchive ar(&file, CArchive::load);
    try {
        body(ar);
        return true;
    } catch (CArchiveException* e) {
        e->Delete();
    } catch (CFileException* e) {
        e->Delete();
    } catch (...) {
        std::abort();
    }
    return false;
}

std::vector<uint8_t> Store(const std::function<void(CArchive&)>& body) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        body(ar);
        ar.Close();
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    if (!bytes.empty()) file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

// A document read from the bytes stores back to bytes that read the same.
template <class Doc> void DocumentRoundTrip(const uint8_t* data, size_t size) {
    Doc doc;
    if (!Load(data, size, [&](CArchive& ar) { doc.Serialize(ar); })) return;
    std::vector<uint8_t> once = Store([&](CArchive& ar) { doc.Serialize(ar); });
    Doc again;
    if (!Load(once.data(), once.size(), [&](CArchive& ar) { again.Serialize(ar); })) std::abort();
    if (Store([&](CArchive& ar) { again.Serialize(ar); }) != once) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    {
        Content c;
        if (Load(data, size, [&](CArchive& ar) { c.Serialize(ar); })) {
            std::vector<uint8_t> once = Store([&](CArchive& ar) { c.Serialize(ar); });
            Content again;
            if (!Load(once.data(), once.size(), [&](CArchive& ar) { again.Serialize(ar); })) std::abort();
            if (again.strings.GetSize() != c.strings.GetSize() ||
                again.numbers.GetSize() != c.numbers.GetSize())
                std::abort();
        }
    }
    while (!LiveNodes().empty())
        delete LiveNodes().back();
    DocumentRoundTrip<CNoteDoc>(data, size);
    DocumentRoundTrip<CShapeDoc>(data, size);
    return 0;
}

void FuzzSeeds() {
    FuzzNode a, b;
    a.m_name = "first";
    b.m_name = "second";
    a.m_links.Add(&b);
    b.m_links.Add(&a); // a cycle, stored once each
    a.m_links.Add(&b);
    fuzz::Seed("graph", Store([&](CArchive& ar) {
                   Content c;
                   c.root = &a;
                   c.strings.Add("one");
                   c.strings.Add(CString('x', 300));
                   c.numbers.Add(7);
                   c.numbers.Add(0xFFFFFFFF);
                   c.map.SetAt("key", "value");
                   c.Serialize(ar);
                   c.root = nullptr;
               }));
    CNoteDoc note;
    for (char ch : std::string("hello\rworld"))
        note.Type(ch);
    fuzz::Seed("note", Store([&](CArchive& ar) { note.Serialize(ar); }));
    CShapeDoc sheet;
    sheet.Add(DemoShape{DemoShape::kRectangle, CRect(1, 2, 41, 42), RGB(200, 0, 0)});
    sheet.Add(DemoShape{DemoShape::kEllipse, CRect(-5, 10, 35, 50), RGB(0, 0, 200)});
    fuzz::Seed("shapes", Store([&](CArchive& ar) { sheet.Serialize(ar); }));
}
