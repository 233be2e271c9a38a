#pragma once

#include <QString>
#include <QtGlobal>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace vorelune {

// The colours of the dark theme, as 32-bit ARGB values (alpha in the top
// byte). The server publishes them; the last ones received are cached in the
// settings so that the next start shows them before the network answers.
struct ThemePalette {
    quint32 accent = 0xFFA78BFA;
    quint32 secondary = 0xFF67D7F0;
    quint32 text = 0xFFF4F2FF;
    quint32 darkBackground = 0xFF07101E;
    quint32 darkSurface = 0xFF0D1727;
    quint32 darkCard = 0xFF152033;
    bool isAmoled = false;

    // The palette used when neither the server nor the cache has one.
    static ThemePalette builtIn() { return {}; }

    // Reads a palette document: the server's (theme endpoint body or the
    // bootstrap's "theme" member) or the cached form. Colours come from
    // "theme_colors" when it is an object, else from the document itself; the
    // AMOLED flag always from the document. Never fails: a colour that cannot
    // be read falls back to the next key, then to the built-in value.
    static ThemePalette fromJson(const nlohmann::json& json);

    // The cached form: "accent", "secondary", "text", "darkBackground",
    // "darkSurface", "darkCard" as "#AARRGGBB", then "isAmoled", in this order.
    nlohmann::ordered_json toJson() const;

    // Same accent, secondary and text on black backgrounds.
    ThemePalette withAmoled() const;

    // A colour from one JSON value: an integer as the ARGB value itself, or a
    // hexadecimal text ("#RRGGBB" is made opaque, other lengths are read as
    // they are). Only the lowest 32 bits count.
    static std::optional<quint32> _tryParseColor(const nlohmann::json& value);
    // The first of `keys` in `colors` that holds a readable colour, else `fallback`.
    static quint32 _parseColor(const nlohmann::json& colors,
                               std::initializer_list<std::string_view> keys, quint32 fallback);
    // "#" and eight upper-case hexadecimal digits.
    static QString _toHex(quint32 argb);

    friend bool operator==(const ThemePalette&, const ThemePalette&) = default;
};

}  // namespace vorelune
