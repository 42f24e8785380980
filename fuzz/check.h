#pragma once
// How a fuzz target reports a broken property: a message naming what was
// expected and what came, then abort(), which libFuzzer records as a crash
// together with the input that caused it.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace fuzz {

[[noreturn]] inline void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline void Fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fputs("\n*** property violated: ", stderr);
    vfprintf(stderr, format, args);
    fputs("\n", stderr);
    va_end(args);
    abort();
}

// Bytes as C string literal text, so that messages show CR, LF and NUL.
inline std::string Quoted(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + "\"";
}

// What the console shows of bytes on the line: text, CR and LF as they
// are, anything else as a dot; a CR the PC sent as a line end.
inline std::string Shown(const std::string& bytes, bool sent = false) {
    std::string out;
    for (char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b == '\r') {
            out += sent ? '\n' : '\r';
        } else {
            out += b == '\n' || (b >= 0x20 && b <= 0x7E) ? c : '.';
        }
    }
    return out;
}

}  // namespace fuzz

#define FUZZ_CHECK(condition, ...)                 \
    do {                                           \
        if (!(condition)) fuzz::Fail(__VA_ARGS__); \
    } while (0)
