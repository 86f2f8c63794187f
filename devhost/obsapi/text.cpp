// The host's wide string and string list. Their storage comes from MainAllocator, so
// a plug-in's strings show in the allocator's counters like its other blocks.
#include <cstring>
#include <cwchar>
#include <new>
#include <utility>

#include "host/allocator.h"
#include "host/text.h"

namespace {

// Takes a length in characters and adds one for the terminator, which the caller must write:
// length 5 allocates 6 wchar_t. A failed allocation throws, so callers need no null check.
TSTR AllocateText(unsigned length) {
    auto *text = static_cast<TSTR>(MainAllocator->Allocate((length + 1) * sizeof(wchar_t)));
    if (!text) throw std::bad_alloc();
    return text;
}

unsigned TextLength(CTSTR text) { return text ? static_cast<unsigned>(wcslen(text)) : 0; }

}  // namespace

String::String() : lpString(nullptr), curLength(0) {}
// The members are set first because Assign frees the old lpString.
String::String(CTSTR text) : lpString(nullptr), curLength(0) { Assign(text, TextLength(text)); }
String::String(const String &other) : lpString(nullptr), curLength(0) { Assign(other.lpString, other.curLength); }
// Takes over the block and leaves the other string empty, so that only one destructor frees it.
String::String(String &&other) noexcept : lpString(other.lpString), curLength(other.curLength) {
    other.lpString = nullptr;
    other.curLength = 0;
}
String::~String() { MainAllocator->Free(lpString); }

String &String::operator=(CTSTR text) {
    // Assigning a string's own pointer back to it is a no-op.
    if (text != lpString) Assign(text, TextLength(text));
    return *this;
}
String &String::operator=(const String &other) {
    if (this != &other) Assign(other.lpString, other.curLength);
    return *this;
}
// The old block moves into the other string and is freed with it. Moving a string onto itself
// changes nothing.
String &String::operator=(String &&other) noexcept {
    std::swap(lpString, other.lpString);
    std::swap(curLength, other.curLength);
    return *this;
}

// A null text leaves the string without storage; any other text is copied.
void String::Assign(CTSTR text, unsigned length) {
    if (!text) {
        Clear();
        return;
    }
    // The copy is made before the old block is freed, so text may point into this string, and a
    // failed allocation leaves the string as it was.
    TSTR copy = AllocateText(length);
    memcpy(copy, text, length * sizeof(wchar_t));
    copy[length] = 0;
    MainAllocator->Free(lpString);
    lpString = copy;
    curLength = length;
}

String &String::operator<<(CTSTR text) { return InsertString(curLength, text); }
String &String::operator<<(const String &other) {
    String copy(other);  // appending a string to itself
    return InsertString(curLength, copy.lpString);
}
String &String::operator<<(wchar_t c) {
    wchar_t text[2] = {c, 0};
    return InsertString(curLength, text);
}

// Builds a new block from head, insert and tail: "XY" at position 2 of "abcd" gives "abXYcd",
// length 6. A position past the end appends. The old block is freed after the copying, so text may
// lie inside it. Null text adds nothing, but still gives a string without storage an empty block.
String &String::InsertString(unsigned pos, CTSTR text) {
    unsigned added = TextLength(text);
    if (pos > curLength) pos = curLength;
    TSTR joined = AllocateText(curLength + added);
    if (lpString) memcpy(joined, lpString, pos * sizeof(wchar_t));
    if (added) memcpy(joined + pos, text, added * sizeof(wchar_t));
    if (lpString) memcpy(joined + pos + added, lpString + pos, (curLength - pos) * sizeof(wchar_t));
    joined[curLength + added] = 0;
    MainAllocator->Free(lpString);
    lpString = joined;
    curLength += added;
    return *this;
}

// Replaces from left to right and doesn't search the replacements again: in "aaa", replacing "aa"
// with "b" gives "ba". A null replacement removes the matches.
String &String::FindReplace(CTSTR find, CTSTR replace) {
    unsigned findLength = TextLength(find);
    // An empty search text would match at once without moving forward, so the loop below would not
    // end.
    if (!lpString || !findLength) return *this;
    String result(L"");
    CTSTR rest = lpString;
    for (CTSTR hit = wcsstr(rest, find); hit; hit = wcsstr(rest, find)) {
        String piece;
        piece.Assign(rest, static_cast<unsigned>(hit - rest));
        result << piece << replace;
        rest = hit + findLength;
    }
    result << rest;
    *this = std::move(result);
    return *this;
}

// Appends to the list without clearing it and returns how many pieces it added. For "a,,b" split
// at a comma that is 3 with includeEmpty and 2 without.
unsigned String::GetTokenList(StringList &list, wchar_t token, bool includeEmpty) const {
    if (!lpString) return 0;
    unsigned start = 0, added = 0;
    // Runs one step past the last character, so that the end of the string closes the last piece
    // as a token would.
    for (unsigned i = 0; i <= curLength; ++i) {
        if (i < curLength && lpString[i] != token) continue;
        if (i > start || includeEmpty) {
            String piece;
            piece.Assign(lpString + start, i - start);
            list.Add(piece);
            ++added;
        }
        start = i + 1;
    }
    return added;
}

String &String::Clear() {
    MainAllocator->Free(lpString);
    lpString = nullptr;
    curLength = 0;
    return *this;
}

StringList::StringList() : array(nullptr), num(0), capacity(0) {}
// The array is raw memory holding constructed strings, so Clear must run their destructors before
// the block is freed.
StringList::~StringList() {
    Clear();
    MainAllocator->Free(array);
}

// Capacity goes 8, 16, 32 and so on. Growing moves each string but not its characters, so a text
// that belongs to an entry of this list stays valid. Returns the new entry's index.
unsigned StringList::Add(CTSTR text) {
    if (num == capacity) {
        unsigned grown = capacity ? capacity * 2 : 8;
        auto *bigger = static_cast<String *>(MainAllocator->Allocate(grown * sizeof(String)));
        if (!bigger) throw std::bad_alloc();
        for (unsigned i = 0; i < num; ++i) {
            new (&bigger[i]) String(std::move(array[i]));
            array[i].~String();
        }
        MainAllocator->Free(array);
        array = bigger;
        capacity = grown;
    }
    new (&array[num]) String(text ? text : L"");
    return num++;
}

// Keeps the array and its capacity for later additions.
void StringList::Clear() {
    for (unsigned i = 0; i < num; ++i) array[i].~String();
    num = 0;
}

unsigned StringList::FindValueIndexI(CTSTR text) const {
    for (unsigned i = 0; i < num; ++i)
        if (scmpi(array[i], text) == 0) return i;
    return INVALID;
}

int scmpi(CTSTR a, CTSTR b) {
    // CompareStringOrdinal returns 1, 2 or 3, which becomes -1, 0 or 1. Its failure value 0 is
    // turned into -1, so a failed comparison doesn't pass for equality.
    int result = CompareStringOrdinal(a ? a : L"", -1, b ? b : L"", -1, TRUE);
    return result == 0 ? -1 : result - CSTR_EQUAL;
}

// Copies at most count characters and then the terminator, so dst needs room for count + 1. Null
// src gives an empty text.
TSTR scpy_n(TSTR dst, CTSTR src, size_t count) {
    size_t i = 0;
    for (; src && i < count && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
    return dst;
}
