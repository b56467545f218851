// The clipboard's shared record as another program left it: a paste of every format it lists
// turns what it can into handles, which go when another program empties the clipboard; a
// record that reads writes back the same bytes.
#include "fuzz_support.h"

#include "clipstore.h"
#include "win32/gdi.h"
#include "win32/standin.h"
#include "win32/user.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

void WriteBoard(const std::string& bytes) {
    std::string folder = standin::DataRoot() + "/clipboard";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/board", std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    standin::user::ClipBoard board;
    if (standin::user::ParseClipBoard(bytes, board) && standin::user::WriteClipBoard(board) != bytes)
        std::abort();
    WriteBoard(bytes);
    if (!OpenClipboard(nullptr)) std::abort();
    char name[300];
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) {
        GetClipboardData(f);
        if (GetClipboardFormatNameA(f, name, sizeof name) >= static_cast<int>(sizeof name)) std::abort();
    }
    CloseClipboard();
    // Another program empties the clipboard: what this one made of the data goes.
    standin::user::ClipBoard emptied;
    emptied.generation = board.generation + 1;
    WriteBoard(standin::user::WriteClipBoard(emptied));
    if (CountClipboardFormats() != 0) std::abort();
    return 0;
}

void FuzzSeeds() {
    using standin::user::ClipKind;
    standin::user::ClipBoard board;
    board.generation = 3;
    board.serial = 9;
    board.owner = 0x11234;
    board.formats.push_back({1, ClipKind::Memory, 4, 0, 0, "", std::string("text\0", 5)});
    board.formats.push_back({0xC123, ClipKind::Promised, 5, 0, 0, "Zelta 32-bit Vexilla Data", {}});
    std::string bitmap;
    for (int v : {2, 2, 1, 32})
        bitmap += std::string{static_cast<char>(v), 0, 0, 0};
    bitmap += std::string(16, '\x7f');
    board.formats.push_back({2, ClipKind::Bitmap, 6, 0, 0, "", bitmap});
    board.formats.push_back(
        {9, ClipKind::Palette, 7, 0, 0, "", std::string("\x01\x02\x03\x00\xff\xfe\xfd\x00", 8)});
    std::string picture;
    for (int v : {8, 100, 50})
        picture += std::string{static_cast<char>(v), 0, 0, 0};
    HDC dc = CreateMetaFileA(nullptr);
    Rectangle(dc, 1, 2, 30, 40);
    HMETAFILE mf = CloseMetaFile(dc);
    std::string bits(GetMetaFileBitsEx(mf, 0, nullptr), '\0');
    GetMetaFileBitsEx(mf, static_cast<UINT>(bits.size()), bits.data());
    DeleteMetaFile(mf);
    picture += bits;
    board.formats.push_back({3, ClipKind::MetafilePict, 8, 0, 0, "", picture});
    board.formats.push_back({0x3FA, ClipKind::Local, 9, 77, 0x1234, "", {}});
    fuzz::Seed("board", standin::user::WriteClipBoard(board));
    board.formats.resize(1);
    fuzz::Seed("text", standin::user::WriteClipBoard(board));
}
