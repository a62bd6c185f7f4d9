// Encoding: conversions between texts and their encoded forms. Nothing here throws or writes to the
// console: unusable input gives Nil, or the input unchanged where a function says so.
#include "stdlib/core/EncodingModule.h"

#include "language/values/Symbol.h"
#include "platform/Base64.h"
#include "platform/CharsetConversion.h"
#include "platform/Hex.h"
#include "platform/Utf8.h"
#include "stdlib/core/ModuleSupport.h"

#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <utility>

namespace tolvarine {

namespace {

const char* const kEncodingNames[] = {"utf8",   "utf16",  "utf16be",     "utf16le",  "utf32",    "ascii",
                                      "latin1", "latin2", "windows1252", "macRoman", "shiftJIS", "iso2022jp"};

TolvarineValue bytesText(std::string_view bytes) {
    if (!isValidUtf8(bytes)) return {};
    return TolvarineValue::makeText(std::string(bytes));
}

std::string_view byteView(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// ---- Base64 and hexadecimal ---------------------------------------------------------------------------

TolvarineValue base64EncodeText(Arguments args, Interpreter&) {
    return TolvarineValue::makeText(base64Encode(args[0].description()));
}

TolvarineValue base64DecodeText(Arguments args, Interpreter&) {
    std::optional<Bytes> bytes = base64Decode(args[0].description());
    return bytes ? bytesText(byteView(*bytes)) : TolvarineValue();
}

TolvarineValue hexEncode(Arguments args, Interpreter&) {
    std::string text = args[0].description();
    return TolvarineValue::makeText(
        hexString({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
}

TolvarineValue hexDecode(Arguments args, Interpreter&) {
    std::string text = args[0].description();
    Bytes bytes;
    if (isAsciiText(text)) {
        // A last single character is not a pair and is left out.
        bytes = hexChunkBytes(std::string_view(text).substr(0, text.size() & ~std::size_t(1)));
    } else {
        // Pairs of characters, not bytes: a pair holding anything but two ASCII digits is skipped whole.
        std::vector<std::string_view> characters = characterViews(text);
        for (std::size_t i = 0; i + 1 < characters.size(); i += 2) {
            std::string pair = std::string(characters[i]) + std::string(characters[i + 1]);
            if (pair.size() != 2) continue;
            if (std::optional<std::uint8_t> byte = parseUInt8Radix(pair, 16)) bytes.push_back(*byte);
        }
    }
    return bytesText(byteView(bytes));
}

// ---- URLs and HTML ------------------------------------------------------------------------------------

bool inUrlQuerySet(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && std::strchr("-._~!$&'()*+,;=:/?@", c) != nullptr;
}

TolvarineValue urlEncode(Arguments args, Interpreter&) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = args[0].description();
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (inUrlQuerySet(c)) {
            out += char(c);
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return TolvarineValue::makeText(std::move(out));
}

TolvarineValue urlDecode(Arguments args, Interpreter&) {
    std::string text = args[0].description();
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return TolvarineValue::makeText(std::move(text));
        int high = hexDigitValue(text[i + 1]), low = hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) return TolvarineValue::makeText(std::move(text));
        out += char(high << 4 | low);
        i += 2;
    }
    if (!isValidUtf8(out)) return TolvarineValue::makeText(std::move(text));
    return TolvarineValue::makeText(std::move(out));
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(from, start)) != std::string::npos; start = at + from.size()) {
        out.append(text, start, at - start);
        out += to;
    }
    if (start == 0) return;
    out.append(text, start);
    text = std::move(out);
}

TolvarineValue htmlEscape(Arguments args, Interpreter&) {
    std::string text = args[0].description();
    replaceAll(text, "&", "&amp;");
    replaceAll(text, "<", "&lt;");
    replaceAll(text, ">", "&gt;");
    replaceAll(text, "\"", "&quot;");
    replaceAll(text, "'", "&#39;");
    return TolvarineValue::makeText(std::move(text));
}

TolvarineValue htmlUnescape(Arguments args, Interpreter&) {
    std::string text = args[0].description();
    replaceAll(text, "&#39;", "'");
    replaceAll(text, "&quot;", "\"");
    replaceAll(text, "&gt;", ">");
    replaceAll(text, "&lt;", "<");
    replaceAll(text, "&amp;", "&"); // last, so that an escaped entity stays an entity
    return TolvarineValue::makeText(std::move(text));
}

// ---- Named character encodings --------------------------------------------------------------------------

// How a named encoding is written: through an ICU converter, and for the two "platform" forms of UTF-16
// and UTF-32 with a byte-order mark and the machine's byte order.
struct CharacterEncoding {
    enum class Form { utf8, utf16, utf32, converter } form;
    const char* converterName = nullptr;
    // The converter is ICU's Windows-31J table, which has six JIS X 0208 characters under other code points.
    bool windowsJis = false;
    // Shift_JIS as CPython's codec reads and writes it (below): the JIS forms of those six read back, yen
    // sign and overline are written as the bytes of backslash and tilde, and the control characters stay.
    bool asCPythonShiftJis = false;
};

std::optional<CharacterEncoding> encodingForName(std::string_view name) {
    std::string folded;
    for (char c : toLowerFull(name))
        if (c != '-' && c != '_') folded += c;
    using Form = CharacterEncoding::Form;
    static const struct {
        const char* name;
        CharacterEncoding encoding;
    } kTable[] = {
        {"utf8", {Form::utf8}},
        {"utf16", {Form::utf16}},
        {"utf16be", {Form::converter, "UTF-16BE"}},
        {"utf16le", {Form::converter, "UTF-16LE"}},
        {"utf32", {Form::utf32}},
        {"ascii", {Form::converter, "US-ASCII"}},
        {"latin1", {Form::converter, "ISO-8859-1"}},
        {"isolatin1", {Form::converter, "ISO-8859-1"}},
        {"latin2", {Form::converter, "ISO-8859-2"}},
        {"isolatin2", {Form::converter, "ISO-8859-2"}},
        {"windows1252", {Form::converter, "windows-1252"}},
        {"cp1252", {Form::converter, "windows-1252"}},
        {"macroman", {Form::converter, "macintosh"}},
        {"macosroman", {Form::converter, "macintosh"}},
        {"shiftjis", {Form::converter, "Shift_JIS", true, true}},
        {"iso2022jp", {Form::converter, "ISO-2022-JP", true}},
    };
    for (const auto& entry : kTable)
        if (folded == entry.name) return entry.encoding;
    return std::nullopt;
}

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A converter that stops at the first character or byte sequence it cannot convert, never substituting.
Converter strictConverter(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name, &status));
    if (U_FAILURE(status)) return nullptr;
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    return U_FAILURE(status) ? nullptr : std::move(converter);
}

// JIS X 0208 characters that Windows-31J holds under other code points (row 1: wave dash, double vertical
// line, minus sign, cent, pound and not signs), each with the one it holds instead at the same bytes.
// They are encoded there one way; those bytes decode to the JIS form in Shift_JIS (as CPython reads them)
// and to the Windows form in ISO-2022-JP, as they always did.
constexpr std::pair<char16_t, char16_t> kJisToWindows[] = {
    {u'\u301C', u'\uFF5E'}, {u'\u2016', u'\u2225'}, {u'\u2212', u'\uFF0D'},
    {u'\u00A2', u'\uFFE0'}, {u'\u00A3', u'\uFFE1'}, {u'\u00AC', u'\uFFE2'},
};

// ICU's IBM-based Shift_JIS table swaps three control characters (its bytes 1A, 1C and 7F are U+001C, U+007F
// and U+001A); CPython's codec, like ASCII, keeps each. Each pair is (what the text holds, what ICU is handed
// for the same byte); decoding turns them back the other way.
constexpr std::pair<char16_t, char16_t> kIcuShiftJisControls[] = {
    {u'\u001A', u'\u001C'}, {u'\u001C', u'\u007F'}, {u'\u007F', u'\u001A'}};

void replaceEach(icu::UnicodeString& unicode, std::span<const std::pair<char16_t, char16_t>> pairs,
                 bool forward) {
    for (std::int32_t i = 0; i < unicode.length(); ++i) {
        const char16_t c = unicode.charAt(i);
        for (const auto& [from, to] : pairs) {
            if (c == (forward ? from : to)) {
                unicode.setCharAt(i, forward ? to : from);
                break;
            }
        }
    }
}

// What CPython's Shift_JIS writes that ICU's table does not: the yen sign and the overline (the JIS X 0201
// characters at the bytes 5C and 7E) as backslash and tilde.
constexpr std::pair<char16_t, char16_t> kJisRomanAsAscii[] = {{u'\u00A5', u'\\'}, {u'\u203E', u'~'}};

std::optional<std::string> encodeWith(const char* converterName, std::string_view text,
                                      const CharacterEncoding* japanese = nullptr) {
    Converter converter = strictConverter(converterName);
    if (!converter) return std::nullopt;
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size())));
    if (japanese && japanese->windowsJis) replaceEach(unicode, kJisToWindows, true);
    if (japanese && japanese->asCPythonShiftJis) {
        replaceEach(unicode, kJisRomanAsAscii, true);
        replaceEach(unicode, kIcuShiftJisControls, true);
    }
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length =
        ucnv_fromUChars(converter.get(), nullptr, 0, unicode.getBuffer(), unicode.length(), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::string out(std::size_t(length), '\0');
    status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(converter.get());
    ucnv_fromUChars(converter.get(), out.data(), length, unicode.getBuffer(), unicode.length(), &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

// Shift_JIS bytes read as CPython reads them: the six JIS X 0208 characters in their JIS forms, and the
// control characters as they are.
std::optional<std::string> decodeShiftJis(std::string_view bytes) {
    Converter converter = strictConverter("Shift_JIS");
    if (!converter) return std::nullopt;
    std::optional<std::string> utf8 = convertToUtf8(converter.get(), bytes);
    if (!utf8) return std::nullopt;
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8->data(), std::int32_t(utf8->size())));
    replaceEach(unicode, kJisToWindows, false);
    replaceEach(unicode, kIcuShiftJisControls, false);
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::optional<std::string> decodeWith(const char* converterName, std::string_view bytes) {
    Converter converter = strictConverter(converterName);
    if (!converter) return std::nullopt;
    return convertToUtf8(converter.get(), bytes);
}

std::optional<std::string> encodeText(const CharacterEncoding& encoding, std::string_view text) {
    using Form = CharacterEncoding::Form;
    switch (encoding.form) {
    case Form::utf8:
        if (!isValidUtf8(text)) return std::nullopt;
        return std::string(text);
    case Form::utf16: {
        std::optional<std::string> body = encodeWith(kLittleEndian ? "UTF-16LE" : "UTF-16BE", text);
        if (!body) return std::nullopt;
        return (kLittleEndian ? std::string("\xFF\xFE", 2) : std::string("\xFE\xFF", 2)) + *body;
    }
    case Form::utf32: {
        std::optional<std::string> body = encodeWith(kLittleEndian ? "UTF-32LE" : "UTF-32BE", text);
        if (!body) return std::nullopt;
        return (kLittleEndian ? std::string("\xFF\xFE\0\0", 4) : std::string("\0\0\xFE\xFF", 4)) + *body;
    }
    case Form::converter:
        return encodeWith(encoding.converterName, text, &encoding);
    }
    return std::nullopt;
}

std::optional<std::string> decodeBytes(const CharacterEncoding& encoding, std::string_view bytes) {
    using Form = CharacterEncoding::Form;
    switch (encoding.form) {
    case Form::utf8:
        if (!isValidUtf8(bytes)) return std::nullopt;
        return std::string(bytes);
    case Form::utf16:
        // A byte-order mark decides and is dropped; without one the machine's order is assumed, as written.
        if (bytes.starts_with(std::string_view("\xFE\xFF", 2)))
            return decodeWith("UTF-16BE", bytes.substr(2));
        if (bytes.starts_with(std::string_view("\xFF\xFE", 2)))
            return decodeWith("UTF-16LE", bytes.substr(2));
        return decodeWith(kLittleEndian ? "UTF-16LE" : "UTF-16BE", bytes);
    case Form::utf32:
        if (bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4)))
            return decodeWith("UTF-32BE", bytes.substr(4));
        if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4)))
            return decodeWith("UTF-32LE", bytes.substr(4));
        return decodeWith(kLittleEndian ? "UTF-32LE" : "UTF-32BE", bytes);
    case Form::converter:
        if (encoding.asCPythonShiftJis) return decodeShiftJis(bytes);
        return decodeWith(encoding.converterName, bytes);
    }
    return std::nullopt;
}

std::optional<std::string> encodedArgument(Arguments args) {
    std::optional<CharacterEncoding> encoding = encodingForName(args[1].description());
    if (!encoding) return std::nullopt;
    return encodeText(*encoding, args[0].description());
}

TolvarineValue toBytes(Arguments args, Interpreter&) {
    std::optional<std::string> bytes = encodedArgument(args);
    if (!bytes) return {};
    std::vector<TolvarineValue> items;
    items.reserve(bytes->size());
    for (unsigned char byte : *bytes)
        items.push_back(TolvarineValue::makeInteger(byte));
    return TolvarineValue::makeArray(std::move(items));
}

TolvarineValue byteLength(Arguments args, Interpreter&) {
    std::optional<std::string> bytes = encodedArgument(args);
    return bytes ? TolvarineValue::makeInteger(std::int64_t(bytes->size())) : TolvarineValue();
}

TolvarineValue fromBytes(Arguments args, Interpreter&) {
    if (!args[0].isArray()) return {};
    std::optional<CharacterEncoding> encoding = encodingForName(args[1].description());
    if (!encoding) return {};
    std::string bytes;
    for (const TolvarineValue& item : args[0].arrayItems()) {
        std::optional<std::int64_t> byte = item.asInteger();
        if (byte && *byte >= 0 && *byte <= 255) bytes += char(*byte);
    }
    std::optional<std::string> text = decodeBytes(*encoding, bytes);
    return text ? TolvarineValue::makeText(std::move(*text)) : TolvarineValue();
}

TolvarineValue listEncodings(Arguments, Interpreter&) {
    std::vector<TolvarineValue> names;
    for (const char* name : kEncodingNames)
        names.push_back(TolvarineValue::makeText(name));
    return TolvarineValue::makeArray(std::move(names));
}

// ---- Integers in bases ------------------------------------------------------------------------------------

TolvarineValue integerInBase(const TolvarineValue& value, std::int64_t base) {
    std::optional<std::int64_t> number = value.asInteger();
    if (!number || base < 2 || base > 36) return {};
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // The magnitude as unsigned, so that the smallest integer has one too.
    std::uint64_t magnitude = *number < 0 ? 0 - std::uint64_t(*number) : std::uint64_t(*number);
    std::string digits;
    do {
        digits += kDigits[magnitude % std::uint64_t(base)];
        magnitude /= std::uint64_t(base);
    } while (magnitude != 0);
    if (*number < 0) digits += '-';
    return TolvarineValue::makeText(std::string(digits.rbegin(), digits.rend()));
}

TolvarineValue integerFromBase(const TolvarineValue& value, std::int64_t base) {
    std::string text = value.description();
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return {};
    // Accumulated as a negative number: its range reaches one further than the positive one.
    std::int64_t accumulated = 0;
    const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    for (char c : digits) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'z' ? c - 'a' + 10
                    : c >= 'A' && c <= 'Z' ? c - 'A' + 10
                                           : 99;
        if (digit >= base) return {};
        if (accumulated < (lowest + digit) / base) return {};
        accumulated = accumulated * base - digit;
    }
    if (!negative) {
        if (accumulated == lowest) return {};
        accumulated = -accumulated;
    }
    return TolvarineValue::makeInteger(accumulated);
}

TolvarineValue toBinary(Arguments args, Interpreter&) {
    return integerInBase(args[0], 2);
}
TolvarineValue fromBinary(Arguments args, Interpreter&) {
    return integerFromBase(args[0], 2);
}
TolvarineValue toOctal(Arguments args, Interpreter&) {
    return integerInBase(args[0], 8);
}
TolvarineValue fromOctal(Arguments args, Interpreter&) {
    return integerFromBase(args[0], 8);
}
TolvarineValue toHex(Arguments args, Interpreter&) {
    return integerInBase(args[0], 16);
}
TolvarineValue integerFromHex(Arguments args, Interpreter&) {
    return integerFromBase(args[0], 16);
}

TolvarineValue toBase(Arguments args, Interpreter&) {
    std::optional<std::int64_t> base = args[1].asInteger();
    return base ? integerInBase(args[0], *base) : TolvarineValue();
}

TolvarineValue fromBase(Arguments args, Interpreter&) {
    std::optional<std::int64_t> base = args[1].asInteger();
    if (!base || *base < 2 || *base > 36) return {};
    return integerFromBase(args[0], *base);
}

// ---- Characters
// ---------------------------------------------------------------------------------------------

TolvarineValue character(Arguments args, Interpreter&) {
    std::optional<std::int64_t> scalar = args[0].asInteger();
    if (!scalar || *scalar < 0 || *scalar > 0x10FFFF || (*scalar >= 0xD800 && *scalar <= 0xDFFF)) return {};
    std::string text;
    appendUtf8(text, char32_t(*scalar));
    return TolvarineValue::makeText(std::move(text));
}

TolvarineValue codePoint(Arguments args, Interpreter&) {
    std::string text = args[0].description();
    if (text.empty()) return {};
    std::int32_t offset = 0;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), offset, std::int32_t(text.size()), c);
    return c < 0 ? TolvarineValue() : TolvarineValue::makeInteger(c);
}

const ModuleFunction kEncodingFunctions[] = {
    {"Base64Encode", 1, base64EncodeText}, // (text): Base64 of the UTF-8 bytes
    {"Base64Decode", 1, base64DecodeText}, // (Base64): the text, or Nil
    {"HexEncode", 1, hexEncode},           // (text): lower-case hex of the UTF-8 bytes
    {"HexDecode", 1, hexDecode},           // (hex): the text; pairs that are no byte are skipped
    {"URLEncode", 1, urlEncode},           // (text): percent-encoded for a URL query
    {"URLDecode", 1, urlDecode},           // (text): percent-decoded, or the text unchanged
    {"HTMLEscape", 1, htmlEscape},         // (text): & < > " ' as entities
    {"HTMLUnescape", 1, htmlUnescape},     // (text): the five entities back
    {"ToBytes", 2, toBytes},               // (text, encoding): array of bytes, or Nil
    {"FromBytes", 2, fromBytes},           // (bytes, encoding): the text, or Nil
    {"ByteLength", 2, byteLength},         // (text, encoding): number of bytes, or Nil
    {"ListEncodings", 0, listEncodings},   // (): the accepted encoding names
    {"ToBinary", 1, toBinary},             // (integer): base-2 digits
    {"FromBinary", 1, fromBinary},         // (text): the integer, or Nil
    {"ToOctal", 1, toOctal},               // (integer): base-8 digits
    {"FromOctal", 1, fromOctal},           // (text): the integer, or Nil
    {"ToHex", 1, toHex},                   // (integer): base-16 digits, lower case
    {"FromHex", 1, integerFromHex},        // (text): the integer, or Nil
    {"ToBase", 2, toBase},                 // (integer, base 2..36): digits
    {"FromBase", 2, fromBase},             // (text, base 2..36): the integer, or Nil
    {"Char", 1, character},                // (code point): a one-scalar text, or Nil
    {"ASCII", 1, codePoint},               // (text): code point of the first scalar, or Nil
};

} // namespace

void registerEncodingModule(Interpreter& interpreter) {
    bindModule(interpreter, "Encoding", makeModuleObject("Encoding", kEncodingFunctions));
}

} // namespace tolvarine
