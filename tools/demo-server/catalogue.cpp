/*
 * Builds a music catalogue from fixed word tables and a deterministic mixing function, then
 * answers lookups, searches and lyrics requests from it. generate creates albums and their tracks
 * together, then derives the recent order, the search keys and the id indexes, all of which refer
 * to positions in the two main vectors. Those vectors must therefore not be reordered afterwards,
 * and the pointers returned by lookups and searches point into them. Lyrics are not stored: they
 * are rebuilt from the track's seed on each request, with the same result.
 */
#include "catalogue.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>

namespace vorelune::demo {

namespace {

struct AlbumSeed {
    const char* title;
    const char* artist;
    const char* genre;
    int year;
};

// Position matters: the first entry becomes al-01, and its index also feeds the album's seed.
// Reordering the rows changes which ids and tracks go with which title.
constexpr std::array<AlbumSeed, 12> kAlbums = {{
    {"Sous la pluie d'été", "Margaux Lenoir", "Chanson", 2016},
    {"Les heures bleues", "Les Lucioles de Brume", "Pop", 2017},
    {"Rivages", "Théo Valmont", "Folk", 2018},
    {"Nuits de Belleville", "Orchestre du Vieux Port", "Jazz", 2018},
    {"Céleste", "Céleste & les Marées", "Électro", 2019},
    {"L'atelier des songes", "Jeanne Ardent", "Chanson", 2020},
    {"Carmin", "Nocturne Carmin", "Rock", 2020},
    {"Routes du Sud", "Bastien Roche", "Folk", 2021},
    {"Ondes claires", "Les Ondes Claires", "Ambient", 2022},
    {"Éclats de verre", "Iris Dumont", "Pop", 2022},
    {"Albâtre", "Quatuor Albâtre", "Classique", 2023},
    {"Fontaine", "Éloïse Fontaine", "Soul", 2024},
}};

constexpr std::array<const char*, 24> kTitleHeads = {
    "La valse",     "Les lanternes", "Le vent",       "Une lettre", "Le phare",
    "Les lucioles", "La marée",      "Un café",       "Le jardin",  "La dernière danse",
    "Les étoiles",  "Le quai",       "Une chanson",   "La fenêtre", "Les oiseaux",
    "Le silence",   "La rivière",    "Un rêve",       "Le manège",  "Les saisons",
    "La traversée", "Le miroir",     "Une promenade", "Les ombres",
};

// generate writes this table's size as a literal 25 when it picks a tail, so a change of length
// has to be made there too.
constexpr std::array<const char*, 25> kTitleTails = {
    "de minuit",     "du port",         "sous la neige", "d'octobre",         "au bord de l'eau",
    "des lilas",     "en voyage",       "du matin",      "de Lisbonne",       "sans retour",
    "dans la brume", "des grands bois", "à l'aube",      "d'hiver",           "du dimanche",
    "sur les toits", "des souvenirs",   "en couleur",    "de papier",         "au clair de lune",
    "des vagues",    "à Montmartre",    "en été",        "des jours heureux", "pour toi",
};

constexpr std::array<const char*, 16> kLyricLines = {
    "On marchait sans savoir où aller",
    "La ville dormait sous nos pas",
    "Le vent portait des mots oubliés",
    "Et la nuit nous ouvrait les bras",
    "Reste encore un peu, ne pars pas",
    "Les lumières dansent sur l'eau",
    "Tout recommence avec toi",
    "Je garde ta voix dans mon manteau",
    "Les heures filent comme des trains",
    "On se retrouvera demain",
    "Sous le ciel gris de la gare",
    "Il n'est jamais trop tard",
    "Je chante pour ne pas oublier",
    "Le refrain qu'on aimait fredonner",
    "Un dernier verre, une dernière fois",
    "Et la musique reste là",
};

// splitmix64: small, fast and the same on every platform, unlike the
// standard distributions.
std::uint64_t mix(std::uint64_t x) {
    // Unsigned arithmetic wraps modulo 2^64, and the mixing relies on that.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Two digits is a minimum width: 7 gives "07" and 100 gives "100".
std::string twoDigits(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// Minutes, seconds and hundredths, cut rather than rounded: 61,500 ms becomes [01:01.50].
std::string lrcStamp(std::int64_t ms) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "[%02d:%02d.%02d]", static_cast<int>(ms / 60000),
                  static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000 / 10));
    return buf;
}

constexpr std::array<const char*, 16> kFirstNames = {
    "Lucie", "Hugo",  "Manon", "Arthur", "Chloé", "Louis",  "Inès", "Jules",
    "Léa",   "Gabin", "Zoé",   "Nathan", "Alice", "Victor", "Rose", "Paul",
};
constexpr std::array<const char*, 16> kLastNames = {
    "Marchand", "Girard", "Lambert",   "Rousseau", "Bonnet",  "Faure",  "Mercier", "Blanc",
    "Guérin",   "Morel",  "Chevalier", "Fabre",    "Gautier", "Perrin", "Robin",   "Clément",
};
constexpr std::array<const char*, 12> kAlbumWords = {
    "Horizons", "Lumières", "Échos",  "Saisons", "Passages", "Reflets",
    "Escales",  "Murmures", "Éclats", "Rivages", "Nuances",  "Traversées",
};
constexpr std::array<const char*, 8> kGenres = {"Chanson", "Pop",     "Folk", "Jazz",
                                                "Électro", "Ambient", "Rock", "Soul"};

// Albums past the twelve written by hand, for large catalogues.
AlbumSeed generatedAlbum(size_t a) {
    // Title and artist stay empty because AlbumSeed holds bare pointers; generate gets those two
    // as owned strings from generatedTitle and generatedArtist. The genre takes the low bits of
    // the hash and the year higher ones, giving 1990 to 2024.
    std::uint64_t h = mix(5000 + a);
    return {"", "", kGenres[h % kGenres.size()], 1990 + static_cast<int>((h >> 8) % 35)};
}

std::string generatedArtist(size_t a) {
    // A different offset from generatedAlbum's, so the artist is drawn from another hash than the
    // genre and year.
    std::uint64_t h = mix(7000 + a);
    return std::string(kFirstNames[h % kFirstNames.size()]) + " " +
           kLastNames[(h >> 8) % kLastNames.size()];
}

std::string generatedTitle(size_t a) {
    // The album number keeps titles distinct once the twelve words start again: index 12 gives
    // "Horizons 13".
    return std::string(kAlbumWords[a % kAlbumWords.size()]) + " " + std::to_string(a + 1);
}

std::vector<std::string> words(const std::string& folded) {
    std::vector<std::string> out;
    std::istringstream in(folded);
    std::string word;
    while (in >> word) {
        out.push_back(word);
    }
    return out;
}

}  // namespace

std::string foldForSearch(const std::string& text) {
    // Form D splits an accented letter into its base letter and a combining mark; dropping the
    // marks turns "Été" into "ete" after case folding. Keys and queries must both pass through
    // here, or they would not match.
    QString decomposed = QString::fromStdString(text).normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing) {
            kept.append(c);
        }
    }
    return kept.toCaseFolded().toStdString();
}

Catalogue Catalogue::generate(size_t trackCount) {
    Catalogue c;
    c.tracks_.reserve(trackCount);
    size_t k = 0;
    // `k` counts tracks across the whole catalogue and `a` counts albums. The last album may be
    // short: 125 tracks make 13 albums, the last with five. A count of zero makes none.
    for (size_t a = 0; k < trackCount; ++a) {
        AlbumSeed seed = a < kAlbums.size() ? kAlbums[a] : generatedAlbum(a);
        CatalogAlbum album;
        album.id = "al-" + twoDigits(static_cast<int>(a + 1));
        album.title = a < kAlbums.size() ? seed.title : generatedTitle(a);
        album.artist = a < kAlbums.size() ? seed.artist : generatedArtist(a);
        album.genre = seed.genre;
        album.year = seed.year;
        album.seed = mix(1000 + a);
        for (int n = 1; n <= 10 && k < trackCount; ++n, ++k) {
            CatalogTrack t;
            char id[32];
            std::snprintf(id, sizeof id, "tr-%03zu", k + 1);
            t.id = id;
            // (k mod 24, (19q + 7r) mod 25) never repeats for k < 120.
            size_t q = k / kTitleHeads.size();
            size_t r = k % kTitleHeads.size();
            // 19 shares no factor with 25, so a given head meets all 25 tails before one returns.
            // For k = 25, q and r are both 1, and 26 % 25 picks tail 1; for k = 1 the same head
            // gets tail 7.
            t.title = std::string(kTitleHeads[r]) + " " + kTitleTails[(19 * q + 7 * r) % 25];
            // Track index 600 has the same head and tail as index 0 and gets "n°2"; index 1,250
            // gets 1250 / 600 + 1 = 3.
            if (k >= kTitleHeads.size() * kTitleTails.size()) {
                // The pairs run out after 600 tracks; large catalogues number the rest.
                t.title +=
                    " n°" + std::to_string(k / (kTitleHeads.size() * kTitleTails.size()) + 1);
            }
            t.artist = album.artist;
            t.albumId = album.id;
            t.albumTitle = album.title;
            t.genre = seed.genre;
            t.year = seed.year;
            t.trackNumber = n;
            t.seed = mix(k + 1);
            // Durations run from 24 to 56 whole seconds.
            t.durationMs = static_cast<std::int64_t>(24 + t.seed % 33) * 1000;
            t.lyrics = k % 3 == 0 ? LyricsKind::Synced
                                  : (k % 3 == 1 ? LyricsKind::Plain : LyricsKind::None);
            // Must come before the push_back below: the current size is the index this track is
            // about to get.
            album.trackIndexes.push_back(c.tracks_.size());
            album.durationMs += t.durationMs;
            c.tracks_.push_back(std::move(t));
        }
        c.albums_.push_back(std::move(album));
    }
    // Albums run backwards while their tracks stay in order: with 120 tracks the result is 110 to
    // 119, then 100 to 109, down to 0 to 9. Testing before the decrement lets the unsigned index
    // stop at zero.
    for (size_t a = c.albums_.size(); a-- > 0;) {
        for (size_t i : c.albums_[a].trackIndexes) {
            c.recentOrder_.push_back(i);
        }
    }
    c.searchKeys_.reserve(c.tracks_.size());
    for (size_t i = 0; i < c.tracks_.size(); ++i) {
        const auto& t = c.tracks_[i];
        // One key per track, at the same index as in tracks_. The spaces between the fields keep a
        // search word from matching across two of them.
        c.searchKeys_.push_back(foldForSearch(t.title + " " + t.artist + " " + t.albumTitle));
        c.trackIndex_.emplace(t.id, i);
    }
    for (size_t a = 0; a < c.albums_.size(); ++a) {
        c.albumIndex_.emplace(c.albums_[a].id, a);
    }
    return c;
}

const CatalogTrack* Catalogue::findTrack(const std::string& id) const {
    auto it = trackIndex_.find(id);
    return it == trackIndex_.end() ? nullptr : &tracks_[it->second];
}

const CatalogAlbum* Catalogue::findAlbum(const std::string& id) const {
    if (auto it = albumIndex_.find(id); it != albumIndex_.end()) {
        return &albums_[it->second];
    }
    // The bare number: digits only, no sign, no leading zero.
    if (id.empty() || id.size() > 9 || id[0] == '0' ||
        !std::all_of(id.begin(), id.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        return nullptr;
    }
    size_t number = std::stoul(id);
    return number >= 1 && number <= albums_.size() ? &albums_[number - 1] : nullptr;
}

int Catalogue::albumNumber(const std::string& albumId) {
    // Skips the three characters of "al-", so the id must be at least that long. The rest is read
    // as decimal: "al-07" gives 7.
    return std::atoi(albumId.c_str() + 3);
}

std::vector<const CatalogTrack*> Catalogue::search(const std::string& query, size_t limit) const {
    std::vector<const CatalogTrack*> out;
    std::vector<std::string> terms = words(foldForSearch(query));
    // Without this return a blank query would match each track, since all_of is true for an empty
    // list.
    if (terms.empty()) {
        return out;
    }
    for (size_t i = 0; i < tracks_.size() && out.size() < limit; ++i) {
        bool all = std::all_of(terms.begin(), terms.end(), [&](const std::string& term) {
            return searchKeys_[i].find(term) != std::string::npos;
        });
        if (all) {
            out.push_back(&tracks_[i]);
        }
    }
    return out;
}

TrackLyricsText Catalogue::lyricsFor(const CatalogTrack& track) const {
    TrackLyricsText out;
    // `text` stays unset here, which tells a track without lyrics from one with empty lyrics.
    if (track.lyrics == LyricsKind::None) {
        return out;
    }
    std::uint64_t h = track.seed;
    std::string text;
    if (track.lyrics == LyricsKind::Synced) {
        out.synced = true;
        text +=
            "[ar:" + track.artist + "]\n[ti:" + track.title + "]\n[al:" + track.albumTitle + "]\n";
        // One line every 3.5 to 5.5 s until shortly before the end.
        std::int64_t at = 1500;
        // The remainder is 0 to 2000, hence steps of 3500 to 5500 ms. In a 24 s track the first
        // line is at 1.5 s and the last starts before 22 s.
        while (at < track.durationMs - 2000) {
            h = mix(h);
            text += lrcStamp(at) + kLyricLines[h % kLyricLines.size()] + "\n";
            at += 3500 + static_cast<std::int64_t>(h % 2001);
        }
    } else {
        for (int stanza = 0; stanza < 3; ++stanza) {
            for (int line = 0; line < 4; ++line) {
                h = mix(h);
                text += std::string(kLyricLines[h % kLyricLines.size()]) + "\n";
            }
            // A blank line separates the three stanzas, with none after the last.
            if (stanza < 2) {
                text += "\n";
            }
        }
    }
    out.text = std::move(text);
    return out;
}

std::string Catalogue::coverFileName(const std::string& albumId) {
    return albumId + ".png";
}

}  // namespace vorelune::demo
