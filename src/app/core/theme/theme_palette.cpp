/*
 * Turns a JSON theme document into a palette of 32-bit ARGB colours and writes a palette back as
 * "#AARRGGBB" texts. fromJson() picks the object that holds the colours and tries several key
 * names for some of them; a colour that cannot be read falls back to the built-in one on its own,
 * so a partly broken document still gives a complete palette. toJson() writes keys that fromJson()
 * accepts, so its output can be read back.
 */
#include "core/theme/theme_palette.h"

#include <string>

namespace vorelune {

namespace {

using Json = nlohmann::json;

// The AMOLED backgrounds.
constexpr quint32 kAmoledBackground = 0xFF000000;
constexpr quint32 kAmoledSurface = 0xFF0A0A0A;
constexpr quint32 kAmoledCard = 0xFF111111;

bool isTrue(const Json& document, const char* key) {
    const auto it = document.find(key);
    // Only a JSON true counts; the number 1, the text "true" and a missing key all give false.
    return it != document.end() && it->is_boolean() && it->get<bool>();
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return -1;
}

// Hexadecimal digits only; longer texts keep their lowest 32 bits.
std::optional<quint32> parseHex(const QString& digits) {
    if (digits.isEmpty()) {
        return std::nullopt;
    }
    quint32 value = 0;
    for (const QChar c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        // Older digits are shifted out at the top: "1FF000000" loses its leading 1 and gives
        // 0xFF000000.
        value = (value << 4) | static_cast<quint32>(digit);
    }
    return value;
}

}  // namespace

std::optional<quint32> ThemePalette::_tryParseColor(const Json& value) {
    // Tested first because is_number_integer() also holds for unsigned numbers. The number is the
    // whole ARGB value, alpha included: 4294901760 is 0xFFFF0000.
    if (value.is_number_unsigned()) {
        return static_cast<quint32>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        // Negative numbers keep their two's complement bits, so -16777216 gives 0xFF000000.
        return static_cast<quint32>(static_cast<std::uint64_t>(value.get<std::int64_t>()));
    }
    if (!value.is_string()) {
        return std::nullopt;
    }
    QString text = QString::fromStdString(value.get_ref<const std::string&>()).trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    if (text.startsWith(u'#')) {
        text.remove(0, 1);
    }
    // Six digits carry no alpha, so an opaque one is put in front: "#1A2B3C" becomes 0xFF1A2B3C.
    if (text.size() == 6) {
        text.prepend(QStringLiteral("FF"));
    }
    return parseHex(text);
}

quint32 ThemePalette::_parseColor(const Json& colors, std::initializer_list<std::string_view> keys,
                                  quint32 fallback) {
    if (!colors.is_object()) {
        return fallback;
    }
    for (const std::string_view key : keys) {
        const auto it = colors.find(std::string(key));
        if (it == colors.end()) {
            continue;
        }
        // An unreadable value does not end the search: with "gold" set to "red" and "accent" to
        // "#112233", the accent is 0xFF112233.
        if (const auto color = _tryParseColor(*it)) {
            return *color;
        }
    }
    return fallback;
}

ThemePalette ThemePalette::fromJson(const Json& json) {
    const ThemePalette defaults = builtIn();
    if (!json.is_object()) {
        return defaults;
    }
    const auto nested = json.find("theme_colors");
    // A "theme_colors" that is not an object is ignored and the colours are looked up at the top
    // level. This is a reference into json, not a copy.
    const Json& colors = nested != json.end() && nested->is_object() ? *nested : json;

    ThemePalette palette;
    palette.accent = _parseColor(colors, {"gold", "accent", "primary"}, defaults.accent);
    palette.secondary = _parseColor(colors, {"secondary"}, defaults.secondary);
    palette.text = _parseColor(colors, {"text", "onSurface"}, defaults.text);
    palette.darkBackground =
        _parseColor(colors, {"bg_dark", "darkBackground", "background"}, defaults.darkBackground);
    palette.darkSurface =
        _parseColor(colors, {"bg_surface", "darkSurface", "surface"}, defaults.darkSurface);
    palette.darkCard = _parseColor(colors, {"bg_card", "darkCard", "card"}, defaults.darkCard);
    // The flag belongs to the document, never to "theme_colors".
    const bool amoled = isTrue(json, "isAmoled") || isTrue(json, "amoled");
    // Applied after parsing, so the AMOLED backgrounds win over those in the document.
    return amoled ? palette.withAmoled() : palette;
}

nlohmann::ordered_json ThemePalette::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["accent"] = _toHex(accent).toStdString();
    out["secondary"] = _toHex(secondary).toStdString();
    out["text"] = _toHex(text).toStdString();
    out["darkBackground"] = _toHex(darkBackground).toStdString();
    out["darkSurface"] = _toHex(darkSurface).toStdString();
    out["darkCard"] = _toHex(darkCard).toStdString();
    out["isAmoled"] = isAmoled;
    return out;
}

ThemePalette ThemePalette::withAmoled() const {
    ThemePalette palette = *this;
    palette.darkBackground = kAmoledBackground;
    palette.darkSurface = kAmoledSurface;
    palette.darkCard = kAmoledCard;
    palette.isAmoled = true;
    return palette;
}

QString ThemePalette::_toHex(quint32 argb) {
    // The padding to eight digits matters when reading back: 0x00112233 must become "#00112233",
    // since "#112233" would be parsed as opaque.
    return QLatin1Char('#') + QStringLiteral("%1").arg(argb, 8, 16, QLatin1Char('0')).toUpper();
}

}  // namespace vorelune
