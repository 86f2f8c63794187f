// The host's wide string and string list (UTF-16), with the host's text helpers.
#pragma once

#include "host/host_export.h"

class StringList;

class OBSAPI String {
public:
    String();
    String(CTSTR text);
    String(const String &other);
    String(String &&other) noexcept;
    ~String();

    String &operator=(CTSTR text);
    String &operator=(const String &other);
    String &operator=(String &&other) noexcept;

    String &operator<<(CTSTR text);
    String &operator<<(const String &other);
    String &operator<<(wchar_t c);

    // Null when the string was never given any text.
    TSTR Array() const { return lpString; }
    operator CTSTR() const { return lpString; }
    unsigned Length() const { return curLength; }
    // Present: not null, first character not 0, length not 0.
    bool IsValid() const { return lpString && lpString[0] && curLength; }
    bool IsEmpty() const { return !IsValid(); }
    wchar_t &operator[](unsigned i) { return lpString[i]; }
    wchar_t operator[](unsigned i) const { return lpString[i]; }

    // Replaces every occurrence of `find` by `replace`.
    String &FindReplace(CTSTR find, CTSTR replace);
    // Splits at `token`; with includeEmpty, empty pieces count. Returns the count.
    unsigned GetTokenList(StringList &list, wchar_t token, bool includeEmpty = false) const;
    // Puts `text` in before position `pos` (0 puts it in front).
    String &InsertString(unsigned pos, CTSTR text);
    String &Clear();

private:
    void Assign(CTSTR text, unsigned length);

    TSTR lpString;
    unsigned curLength;
};

class OBSAPI StringList {
public:
    static const unsigned INVALID = 0xFFFFFFFFu;

    StringList();
    ~StringList();
    StringList(const StringList &) = delete;
    StringList &operator=(const StringList &) = delete;

    unsigned Num() const { return num; }
    String &operator[](unsigned i) { return array[i]; }
    const String &operator[](unsigned i) const { return array[i]; }

    unsigned Add(CTSTR text);
    StringList &operator<<(CTSTR text) {
        Add(text);
        return *this;
    }
    void Clear();
    // Index of the first entry equal to `text` without regard to case, or INVALID.
    unsigned FindValueIndexI(CTSTR text) const;

private:
    String *array;
    unsigned num;
    unsigned capacity;
};

// Case-insensitive comparison; 0 when equal.
OBSAPI int scmpi(CTSTR a, CTSTR b);
// Copies at most `count` characters of `src` into `dst` and terminates it
// (dst must hold count + 1 characters).
OBSAPI TSTR scpy_n(TSTR dst, CTSTR src, size_t count);
