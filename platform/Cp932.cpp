/*
 * Converts between CP932 bytes and QString through two lookup tables that iconv fills once, on
 * first use. decode walks the bytes: ASCII maps straight across, a lead byte plus its trail goes
 * through the pair table, other bytes go through the single table, and anything left becomes an
 * escape character. encode runs the other way: it writes escapes back as their raw bytes and turns
 * characters with no code into '?'. canEncode, readable and hasInvalidBytes only inspect
 * characters for escapes and table entries. Every function reads the same static Tables returned
 * by tables().
 */
#include "platform/Cp932.h"

#include <array>
#include <iconv.h>
#include <memory>
#include <vector>

namespace zypo::Cp932 {

namespace {

// The escape for byte b is EscapeBase + b, so 0x85 becomes U+F785. Only bytes from 0x80 up are
// ever escaped, which keeps escapes inside U+F780..U+F7FF.
constexpr char16_t EscapeBase = 0xF700; // + byte (0x80..0xFF)

bool isEscape(QChar c) {
    return c.unicode() >= EscapeBase + 0x80 && c.unicode() <= EscapeBase + 0xFF;
}
// These are the Shift-JIS lead-byte ranges. decode reads such a byte together with the byte after
// it, and the single table never holds an entry for one.
bool isLead(unsigned b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

/// The code page as two tables, built once from iconv's CP932. Only codes that convert back to
/// themselves are kept: the few characters that have two codes (the NEC and IBM extensions)
/// decode from their one canonical code, and the other code stays raw bytes. So reading and
/// writing back always gives the same bytes.
struct Tables {
    std::array<char16_t, 256> single{}; // 0 = not a character of its own
    std::vector<char16_t> pair;         // (lead << 8 | trail) → char, 0 = none
    std::vector<std::uint16_t> encode;  // char → 1 or 2 bytes (high byte 0 = single), 0 = none

    // pair and encode are indexed directly by a 16-bit value, so each needs 65536 slots.
    Tables() : pair(65536, 0), encode(65536, 0) {
        iconv_t dec = iconv_open("UTF-16LE", "CP932");
        iconv_t enc = iconv_open("CP932", "UTF-16LE");
        const bool ok = dec != reinterpret_cast<iconv_t>(-1) && enc != reinterpret_cast<iconv_t>(-1);
        auto convert = [](iconv_t cd, const char* in, size_t inLen, char* out, size_t outLen) -> size_t {
            // The state is reset before every call. The lambda returns 0 when iconv fails or
            // leaves input unread, and otherwise the number of bytes it wrote.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            char* src = const_cast<char*>(in);
            char* dst = out;
            size_t left = outLen;
            if (iconv(cd, &src, &inLen, &dst, &left) == static_cast<size_t>(-1) || inLen != 0)
                return 0;
            return outLen - left;
        };
        // A code is kept only if it decodes to exactly one UTF-16 unit (two bytes, read
        // little-endian) and that unit encodes back to the very same bytes. Characters beyond the
        // BMP give four bytes and are dropped here.
        auto roundTrips = [&](const char* bytes, size_t n, char16_t& c) {
            char u[8];
            if (convert(dec, bytes, n, u, sizeof u) != 2)
                return false;
            c = static_cast<char16_t>(static_cast<unsigned char>(u[0]) |
                                      (static_cast<unsigned char>(u[1]) << 8));
            char back[4];
            const size_t m = convert(enc, u, 2, back, sizeof back);
            return m == n && std::equal(bytes, bytes + n, back);
        };
        // The ASCII identity is filled in before the ok check, so ASCII still decodes when iconv
        // cannot be opened.
        for (unsigned b = 0; b < 0x80; ++b)
            single[b] = static_cast<char16_t>(b);
        // Without iconv only ASCII works in both directions. Other bytes decode as escapes, and
        // other characters encode as '?'.
        if (!ok) {
            if (dec != reinterpret_cast<iconv_t>(-1))
                iconv_close(dec);
            if (enc != reinterpret_cast<iconv_t>(-1))
                iconv_close(enc);
            for (unsigned b = 0; b < 0x80; ++b)
                encode[b] = static_cast<std::uint16_t>(b);
            return;
        }
        for (unsigned b = 0x80; b < 0x100; ++b) {
            if (isLead(b))
                continue;
            const char byte = static_cast<char>(b);
            char16_t c = 0;
            if (roundTrips(&byte, 1, c))
                single[b] = c;
        }
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isLead(lead))
                continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                char16_t c = 0;
                if (roundTrips(bytes, 2, c))
                    pair[(lead << 8) | trail] = c;
            }
        }
        // Single-byte codes go in first. Byte 0 is let through so that NUL maps to code 0.
        for (unsigned b = 0; b < 0x100; ++b)
            if (single[b] || b == 0)
                encode[single[b]] = static_cast<std::uint16_t>(b);
        // A pair only fills a character that has no code yet. A single-byte code therefore wins,
        // and among pairs the lowest code wins, since the loop runs upward.
        for (unsigned code = 0; code < 0x10000; ++code)
            if (pair[code] && !encode[pair[code]])
                encode[pair[code]] = static_cast<std::uint16_t>(code);
        iconv_close(dec);
        iconv_close(enc);
    }
};

const Tables& tables() {
    // C++ builds this local static once, on the first call, even when several threads make that
    // first call.
    static const Tables t;
    return t;
}

} // namespace

QString decode(const QByteArray& bytes) {
    const Tables& t = tables();
    QString out;
    // Each byte yields at most one character, so bytes.size() is an upper bound.
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned b = p[i];
        if (b < 0x80) {
            out.append(QChar(char16_t(b)));
            ++i;
            continue;
        }
        // A lead byte in the last position falls through to an escape. A lead whose pair has no
        // entry is escaped alone, and its trail is then read again on the next pass as a byte of
        // its own, so an unknown lead followed by an ASCII trail gives an escape and then that
        // ASCII character.
        if (isLead(b) && i + 1 < n) {
            const char16_t c = t.pair[(b << 8) | p[i + 1]];
            if (c) {
                out.append(QChar(c));
                i += 2;
                continue;
            }
        } else if (!isLead(b) && t.single[b]) {
            out.append(QChar(t.single[b]));
            ++i;
            continue;
        }
        // Not a character of the code page: kept apart as the byte itself.
        out.append(QChar(char16_t(EscapeBase + b)));
        ++i;
    }
    return out;
}

QByteArray encode(const QString& text) {
    const Tables& t = tables();
    QByteArray out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Escapes are checked first so that they are written back as their original byte and never
        // go through the table.
        if (isEscape(c)) {
            out.append(static_cast<char>(c.unicode() - EscapeBase));
            continue;
        }
        // A surrogate pair is one character outside the BMP and is written as a single '?'.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append('?'); // beyond the code page
            ++i;
            continue;
        }
        const std::uint16_t code = t.encode[c.unicode()];
        // NUL has code 0 too, which is why it is excluded here; it is written as a 0 byte by the
        // last branch.
        if (code == 0 && c.unicode() != 0) {
            out.append('?'); // the code page's default substitution
        } else if (code > 0xFF) {
            out.append(static_cast<char>(code >> 8));
            out.append(static_cast<char>(code & 0xFF));
        } else {
            out.append(static_cast<char>(code));
        }
    }
    return out;
}

// Any surrogate fails here, even one that is part of a pair, whereas encode would write '?' for
// it. Escapes and NUL count as encodable.
bool canEncode(const QString& text) {
    const Tables& t = tables();
    for (const QChar c : text)
        if (!isEscape(c) && c.unicode() != 0 && (c.isSurrogate() || t.encode[c.unicode()] == 0))
            return false;
    return true;
}

// The text is taken by value, and the changed copy is returned.
QString readable(QString text) {
    for (QChar& c : text)
        if (isEscape(c))
            c = QChar(QChar::ReplacementCharacter);
    return text;
}

bool hasInvalidBytes(const QString& text) {
    for (const QChar c : text)
        if (isEscape(c))
            return true;
    return false;
}

} // namespace zypo::Cp932
