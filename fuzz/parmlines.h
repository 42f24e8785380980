#pragma once
// The parameter file's lines as its reader must see them, for the targets
// of the files in that form.
#include <string>
#include <vector>

namespace fuzz {

// The file as the reader must see it: text up to the first Ctrl-Z, without
// a UTF-8 byte-order mark at its start, CR LF and CR alone taken as LF; then
// pieces as a C library's line
// reader with a 255-byte limit gives them (at most 254 characters, the LF
// included), and each piece as a C string, so a NUL ends its text.
inline std::vector<std::string> Pieces(const std::string& file) {
    std::string text = file.substr(0, file.find('\x1A'));
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::string translated;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        translated += text[i] == '\r' ? '\n' : text[i];
    }
    std::vector<std::string> pieces;
    size_t at = 0;
    while (at < translated.size()) {
        size_t lf = translated.find('\n', at);
        size_t length = lf == std::string::npos ? translated.size() - at : lf + 1 - at;
        if (length > 254) length = 254;
        std::string piece = translated.substr(at, length);
        at += length;
        if (!piece.empty() && piece.back() == '\n') piece.pop_back();
        pieces.push_back(piece.substr(0, piece.find('\0')));
    }
    return pieces;
}

// The text the reader takes: up to a Ctrl-Z.
inline size_t TextBytes(const std::string& file) {
    size_t end = file.find('\x1A');
    return end < file.size() ? end : file.size();
}

}  // namespace fuzz
