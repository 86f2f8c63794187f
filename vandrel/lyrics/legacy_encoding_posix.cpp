// The legacy encodings through iconv (the build for this machine), read as the
// Windows build's code pages read them, so that both builds give the same text for
// the same bytes.
//
// GBK: iconv's "GBK", not "GB18030": the repertoire of code page 936, which the
// Windows build uses where the platform lacks code page 54936 (as Wine does). glibc's
// GBK and Wine's 936 agree on every one- and two-byte sequence except the
// user-defined areas (AAA1-AFFE, F8A1-FEFE, A140-A7A0), which 936 reads as
// private-use characters and GBK refuses. GB18030's four-byte sequences are refused
// here, as by 936.
//
// Big5: iconv's "BIG5" (glibc's "CP950" reads the same) agrees with code page 950 on
// every sequence both take; 950 also reads the user-defined areas (8140-A0FE,
// C6A1-C8FE, FA40-FEFE) as private-use characters, which BIG5 refuses.
//
// Shift-JIS: iconv's "CP932", the Windows form. glibc's "SHIFT_JIS" reads 5C as the
// yen sign and 7E as an overline, six marks otherwise than 932 (8160 as U+301C
// where 932 has U+FF5E, and 8161, 817C, 8191, 8192, 81CA), and refuses the NEC and
// IBM rows (circled numbers and the like, from 8740) that 932 has. CP932 and 932
// differ only in the single byte 80, which 932 reads as U+0080 and CP932 refuses.
#include <errno.h>
#include <iconv.h>

#include "vandrel/lyrics/decoding.h"

namespace vandrel {

namespace {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr char kUtf16[] = "UTF-16BE";
#else
constexpr char kUtf16[] = "UTF-16LE";
#endif

class IconvOwner {
public:
    explicit IconvOwner(iconv_t converter) : converter_(converter) {}
    IconvOwner(const IconvOwner &) = delete;
    IconvOwner &operator=(const IconvOwner &) = delete;
    ~IconvOwner() {
        if (*this) iconv_close(converter_);
    }
    explicit operator bool() const { return converter_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return converter_; }

private:
    iconv_t converter_;
};

const char *IconvNameOf(LegacyEncoding encoding) {
    switch (encoding) {
    case LegacyEncoding::gbk: break;
    case LegacyEncoding::big5: return "BIG5";
    case LegacyEncoding::shiftJis: return "CP932";
    }
    return "GBK";
}

}  // namespace

bool ConvertLegacyText(LegacyEncoding encoding, const uint8_t *bytes, size_t count, char16_t *out, size_t room,
                       size_t &written) {
    IconvOwner converter(iconv_open(kUtf16, IconvNameOf(encoding)));
    if (!converter) return false;
    // iconv takes non-const input pointers but does not write through them.
    char *in = reinterpret_cast<char *>(const_cast<uint8_t *>(bytes));
    size_t inLeft = count;
    char *to = reinterpret_cast<char *>(out);
    size_t toLeft = room * sizeof(char16_t);
    // A refused sequence (EILSEQ), one cut short by the end (EINVAL) and too little
    // room (E2BIG) all refuse the bytes.
    if (iconv(converter.get(), &in, &inLeft, &to, &toLeft) == static_cast<size_t>(-1) || inLeft != 0) return false;
    written = (room * sizeof(char16_t) - toLeft) / sizeof(char16_t);
    return true;
}

const char *LegacyEncodingName(LegacyEncoding encoding) {
    switch (encoding) {
    case LegacyEncoding::gbk: break;
    case LegacyEncoding::big5: return "Big5";
    case LegacyEncoding::shiftJis: return "Shift-JIS";
    }
    return "GBK";
}

}  // namespace vandrel
