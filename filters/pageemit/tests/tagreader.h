// A reader of tagged text as the desktop-publishing application takes it, written from the
// format's rules, to judge what the writer's output means: paragraphs end at a blank line and
// start with "@tag = "; "<<" and ">>" are the brackets, "<@n>" character n, "<R>" a line break
// and any other "<...>" a code; a table row's cells are separated by ", ", where ",, " is a comma
// and a blank of the text, and each cell may end in "+" or "^" (linked) or a colour code.
#pragma once

#include <string>
#include <vector>

namespace pageemit_test {

struct Paragraph {
    std::string tag;  // "" for a paragraph without "@tag = "
    std::string text; // as written, codes and all
};

inline std::vector<Paragraph> Paragraphs(const std::string& file) {
    std::vector<Paragraph> out;
    size_t at = 0;
    while (at < file.size()) {
        size_t end = file.find("\r\n\r\n", at);
        if (end == std::string::npos) end = file.size();
        std::string text = file.substr(at, end - at);
        at = end;
        while (file.compare(at, 2, "\r\n") == 0)
            at += 2;
        Paragraph p;
        size_t equals = text.find(" = ");
        if (!text.empty() && text[0] == '@' && equals != std::string::npos) {
            p.tag = text.substr(1, equals - 1);
            text.erase(0, equals + 3);
        }
        p.text = text;
        out.push_back(p);
    }
    return out;
}

// The length of the code at text[at] ("<...>"), 0 when "<<" stands there.
inline size_t CodeLength(const std::string& text, size_t at) {
    if (text.compare(at, 2, "<<") == 0) return 0;
    size_t close = text.find('>', at);
    return close == std::string::npos ? text.size() - at : close + 1 - at;
}

// A paragraph's text as it shows: characters decoded, line breaks as "\n", a line end of the file
// inside a paragraph as a blank, other codes as "{code}".
inline std::string Shown(const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        char ch = text[at];
        if (ch == '<' || ch == '>') {
            if (text.compare(at, 2, ch == '<' ? "<<" : ">>") == 0) {
                out += ch;
                at += 2;
                continue;
            }
            if (ch == '>') { // a lone closing bracket: the file is damaged
                out += "{>}";
                ++at;
                continue;
            }
            size_t n = CodeLength(text, at);
            std::string code = text.substr(at + 1, n >= 2 ? n - 2 : 0);
            at += n;
            if (code == "R")
                out += '\n';
            else if (code.size() > 1 && code[0] == '@' &&
                     code.find_first_not_of("0123456789", 1) == std::string::npos)
                out += static_cast<char>(std::stoi(code.substr(1)));
            else
                out += "{" + code + "}";
            continue;
        }
        if (ch == '\r' || ch == '\n') {
            if (ch == '\r' && text.compare(at, 2, "\r\n") == 0) ++at;
            out += ' ';
            ++at;
            continue;
        }
        out += ch;
        ++at;
    }
    return out;
}

struct Cell {
    std::string text; // as shown
    char link = 0;    // '+', '^' or 0
    std::string colour;
};

// The cells of a table row's paragraph.
inline std::vector<Cell> Cells(const std::string& row) {
    struct Raw {
        std::string text;
        size_t colourAt = std::string::npos; // where a colour code that ends the cell starts
    };
    std::vector<Raw> raw(1);
    for (size_t at = 0; at < row.size();) {
        Raw& cell = raw.back();
        if (row[at] == '<') {
            bool literal = row.compare(at, 2, "<<") == 0;
            size_t n = literal ? 2 : CodeLength(row, at);
            cell.colourAt = !literal && row.compare(at, 3, "<$!") == 0 ? cell.text.size() : std::string::npos;
            cell.text += row.substr(at, n);
            at += n;
            continue;
        }
        cell.colourAt = std::string::npos;
        if (row.compare(at, 3, ",, ") == 0) {
            cell.text += ", ";
            at += 3;
        } else if (row.compare(at, 2, ", ") == 0) {
            raw.emplace_back();
            at += 2;
        } else {
            cell.text += row[at++];
        }
    }
    std::vector<Cell> cells;
    for (Raw& r : raw) {
        Cell cell;
        std::string& text = r.text;
        if (r.colourAt != std::string::npos) {
            cell.colour = text.substr(r.colourAt + 3, text.size() - r.colourAt - 4);
            text.erase(r.colourAt);
        }
        if (!text.empty() && (text.back() == '+' || text.back() == '^')) {
            cell.link = text.back();
            text.pop_back();
        }
        cell.text = Shown(text);
        cells.push_back(cell);
    }
    return cells;
}

// What a field value reads back as: its control bytes dropped, then each line break (CR LF, CR
// or LF) one "\n".
inline bool DataControl(unsigned char b) {
    return (b < 0x20 && b != '\t' && b != '\r' && b != '\n') || b == 0x7F;
}

inline std::string ValueShown(const std::string& given) {
    std::string value, out;
    for (char ch : given)
        if (!DataControl(static_cast<unsigned char>(ch))) value += ch;
    for (size_t i = 0; i < value.size(); ++i) {
        auto b = static_cast<unsigned char>(value[i]);
        if (b == '\r' || b == '\n') {
            if (b == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
            out += '\n';
            continue;
        }
        out += value[i];
    }
    return out;
}

} // namespace pageemit_test
