// The legacy Chinese encoding through iconv (the build for this machine).
//
// iconv reads "GBK", not "GB18030": the same repertoire as code page 936, which the
// Windows build uses where the platform lacks code page 54936 (as Wine does), so
// both builds give the same result for the same file there. glibc's GBK and Wine's
// 936 agree on every one- and two-byte sequence except the user-defined areas
// (AAA1-AFFE, F8A1-FEFE, A140-A7A0), which 936 reads as private-use characters and
// GBK refuses. GB18030's four-byte sequences are refused here, as by 936.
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

}  // namespace

bool ConvertLegacyChinese(const uint8_t *bytes, size_t count, char16_t *out, size_t room, size_t &written) {
    IconvOwner converter(iconv_open(kUtf16, "GBK"));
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

const char *LegacyChineseName() { return "GBK"; }

}  // namespace vandrel
