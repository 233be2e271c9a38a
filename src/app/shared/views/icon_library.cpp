/*
 * Holds a fixed table of icons as SVG path data and hands them out as lists of drawing
 * instructions. Each icon has one or more parts, and each part says whether its path is stroked,
 * filled or both. parts() finds the icon by name, picks its outlined or filled form and turns each
 * part into a map with the keys `d`, `stroke`, `fill`, `evenOdd` and `width`. The table is built
 * on first use and never changes afterwards, so the look-ups can pass around pointers into it.
 */
#include "shared/views/icon_library.h"

#include <QVariantMap>
#include <vector>

namespace vorelune {

namespace {

// How a path is painted. Fill and EvenOdd both fill without a stroke; they differ in the rule for
// overlapping subpaths. Under the even-odd rule an area enclosed twice is left empty, which is how
// a mark is cut out of a disc. Both strokes and fills the same path, so the shape grows by half
// the stroke width on each side.
enum class Kind { Stroke, Fill, EvenOdd, Both };

// One path of an icon. `d` is a plain pointer that is not owned, so it must refer to a string that
// lasts for the whole run, as literals and the constants below do. `width` is used for strokes and
// can be left out of an entry, which then gets 2.0.
struct Part {
    const char* d;
    Kind kind;
    double width = 2.0;
};

// An icon under the name it is looked up by. `outlined` must have at least one part, because it
// also stands in for an empty `filled`.
struct IconShape {
    const char* name;
    std::vector<Part> outlined;
    std::vector<Part> filled;  // empty: same as outlined
};

// A circle around 12,12 drawn as two half-circle arcs: from the top at y 3, down 18 and back up
// 18. One arc cannot do it, since an SVG arc that ends where it starts draws nothing. The other
// circles in the table are built the same way.
constexpr char kCircle9[] = "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z";
// The bottom edge steps around the door: from x 20 to 14.5, up to y 14.5, across to x 9.5 and down
// again. The door is therefore part of the outline and stays open in the filled form too.
constexpr char kHouse[] = "M4 10.2L12 3.8l8 6.4V20h-5.5v-5.5h-5V20H4z";
// A circle of radius 6 around 10.5,10.5. Its edge passes the diagonal near 14.7,14.7, so the
// handle that starts at 15,15 joins it. Moving the circle means moving the handle in both forms of
// the icon.
constexpr char kLens[] = "M10.5 4.5a6 6 0 1 0 0 12a6 6 0 1 0 0-12z";
// Three closed bars on a common base line at y 19: 11 + 8, 5 + 14 and 14 + 5.
constexpr char kBars[] = "M5 11h2.5v8H5z M10.75 5h2.5v14h-2.5z M16.5 14h2.5v5h-2.5z";
constexpr char kHead[] = "M12 4.5a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7z";
constexpr char kShoulders[] = "M5 19.5c0-3.6 3.1-5.5 7-5.5s7 1.9 7 5.5z";
constexpr char kHeart[] =
    "M12 19.5S3.5 14.3 3.5 8.7C3.5 6.2 5.4 4.5 7.7 4.5c1.8 0 3.3 1 4.3 2.5c1-1.5 2.5-2.5 "
    "4.3-2.5c2.3 0 4.2 1.7 4.2 4.2c0 5.6-8.5 10.8-8.5 10.8z";
// The two halves of the repeat sign are the same shape turned by 180 degrees around 12,12: the
// point 5,9.5 here becomes 19,14.5 in the lower half. A change to one needs the mirrored change in
// the other.
constexpr char kRepeatTop[] = "M5 12V9.5C5 8.1 6.1 7 7.5 7H19 M16.5 4.5L19 7l-2.5 2.5";
constexpr char kRepeatBottom[] = "M19 12v2.5c0 1.4-1.1 2.5-2.5 2.5H5 M7.5 14.5L5 17l2.5 2.5";
// The head is a circle of radius 3.5 around 9.5,17, so its right edge is at x 13. The stem starts
// at x 12, and with the default stroke of 2.0 it covers 11 to 13, flush with that edge.
constexpr char kNoteHead[] = "M9.5 13.5a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7z";
constexpr char kNoteStem[] = "M12 17V4.5c2.6.6 5.5 1.9 5.5 4.8";
constexpr char kSlash[] = "M3.5 3.5l17 17";
// The stem and the dot of the letter, each 2 wide from x 11 to 13 and so centred in kCircle9.
constexpr char kInfoMarks[] = "M11 10.5h2v6.5h-2z M11 7h2v2h-2z";
constexpr char kRoundedSquare[] =
    "M5 3.5h14c.8 0 1.5.7 1.5 1.5v14c0 .8-.7 1.5-1.5 1.5H5c-.8 0-1.5-.7-1.5-1.5V5c0-.8.7-1.5 "
    "1.5-1.5z";
// Symmetrical about y 12, the height on which the sound waves of the volume icons are centred as
// well.
constexpr char kSpeaker[] = "M4 9.5h3.5L12 5.5v13l-4.5-4H4z";
// The third line stops at x 11, which leaves the lower right corner free for the plus sign or the
// note that the playlist icons add there.
constexpr char kListLines[] = "M4 6.5h12 M4 11h12 M4 15.5h7";

// The table sits in a function-local static: it is built on the first call, C++ makes that
// initialisation thread-safe, and the elements keep their addresses for the rest of the run.
// find() relies on this when it returns a pointer into the table.
const std::vector<IconShape>& shapes() {
    // Each entry gives the name, the outlined parts and the filled parts. Names should stay
    // unique, since find() stops at the first match. The two forms can differ in weight alone: the
    // handle of `search` is 2.4 wide when outlined and 3.0 when filled.
    static const std::vector<IconShape> all = {
        {"home", {{kHouse, Kind::Stroke}}, {{kHouse, Kind::Both}}},
        {"search",
         {{kLens, Kind::Stroke}, {"M15 15l5 5", Kind::Stroke, 2.4}},
         {{kLens, Kind::Both}, {"M15 15l5 5", Kind::Stroke, 3.0}}},
        {"play_circle",
         {{kCircle9, Kind::Stroke}, {"M10 8.3l5.8 3.7l-5.8 3.7z", Kind::Fill}},
         {{"M12 2a10 10 0 1 0 0 20a10 10 0 1 0 0-20z M10 8.3v7.4l5.8-3.7z", Kind::EvenOdd}}},
        {"equalizer", {{kBars, Kind::Stroke, 1.6}}, {{kBars, Kind::Both, 1.6}}},
        {"person",
         {{kHead, Kind::Stroke}, {kShoulders, Kind::Stroke}},
         {{kHead, Kind::Both}, {kShoulders, Kind::Both}}},
        {"construction",
         {{"M10.2 3h3.6l4.7 15h-13z M8.63 8h6.74l.62 2H8.01z M7.07 13h9.86l.63 2H6.44z",
           Kind::EvenOdd},
          {"M3.5 18h17v3h-17z", Kind::Fill}},
         {}},
        {"error",
         {{"M12 2.5a9.5 9.5 0 1 0 0 19a9.5 9.5 0 1 0 0-19z M11 6.5h2v7.5h-2z "
           "M11 15.5h2v2h-2z",
           Kind::EvenOdd}},
         {}},
        {"play", {{"M8 5.5v13l10.5-6.5z", Kind::Both, 1.5}}, {}},
        {"pause", {{"M6.5 5h3.5v14H6.5z M14 5h3.5v14H14z", Kind::Fill}}, {}},
        {"skip_next",
         {{"M6 6.5v11l8-5.5z", Kind::Both, 1.5}, {"M16 6h2.2v12H16z", Kind::Fill}},
         {}},
        {"skip_previous",
         {{"M18 6.5v11l-8-5.5z", Kind::Both, 1.5}, {"M5.8 6H8v12H5.8z", Kind::Fill}},
         {}},
        {"shuffle",
         {{"M4 7h2.5c4.5 0 6.5 10 11 10H20 M4 17h2.5c1.8 0 3-1.6 4-3.5 M13.5 10c1-1.7 2.2-3 4-3H20 "
           "M17.5 4.5L20 7l-2.5 2.5 M17.5 14.5L20 17l-2.5 2.5",
           Kind::Stroke}},
         {}},
        {"repeat", {{kRepeatTop, Kind::Stroke}, {kRepeatBottom, Kind::Stroke}}, {}},
        {"repeat_one",
         {{kRepeatTop, Kind::Stroke},
          {kRepeatBottom, Kind::Stroke},
          {"M11.2 10.6l1.3-.8v4.6", Kind::Stroke, 1.6}},
         {}},
        {"heart", {{kHeart, Kind::Stroke}}, {{kHeart, Kind::Both}}},
        {"queue",
         {{"M4 6.5h13 M4 11h13 M4 15.5h7", Kind::Stroke}, {"M14.5 14v6l5-3z", Kind::Both, 1.2}},
         {}},
        {"cast",
         {{"M3 7V6c0-1.1.9-2 2-2h14c1.1 0 2 .9 2 2v12c0 1.1-.9 2-2 2h-5 M3 11a9 9 0 0 1 9 9 "
           "M3 15a5 5 0 0 1 5 5",
           Kind::Stroke},
          {"M3 18a2 2 0 0 1 2 2H3z", Kind::Fill}},
         {}},
        {"cast_connected",
         {{"M3 7V6c0-1.1.9-2 2-2h14c1.1 0 2 .9 2 2v12c0 1.1-.9 2-2 2h-5 M3 11a9 9 0 0 1 9 9 "
           "M3 15a5 5 0 0 1 5 5",
           Kind::Stroke},
          {"M3 18a2 2 0 0 1 2 2H3z M6.5 7.5h11v9h-3.2A11.5 11.5 0 0 0 6.5 9.9z", Kind::Fill}},
         {}},
        {"broadcast",
         {{"M12 10.5a1.5 1.5 0 1 0 0 3a1.5 1.5 0 1 0 0-3z", Kind::Fill},
          {"M8.5 8.5a5 5 0 0 0 0 7 M15.5 8.5a5 5 0 0 1 0 7 M5.6 5.6a9 9 0 0 0 0 12.8 "
           "M18.4 5.6a9 9 0 0 1 0 12.8",
           Kind::Stroke}},
         {}},
        {"phone",
         {{"M8 2.5h8c1.1 0 2 .9 2 2v15c0 1.1-.9 2-2 2H8c-1.1 0-2-.9-2-2v-15c0-1.1.9-2 2-2z",
           Kind::Stroke},
          {"M10.5 18h3v1.5h-3z", Kind::Fill}},
         {}},
        {"link_off",
         {{"M9.5 7H7a5 5 0 0 0 0 10h2.5 M14.5 7H17a5 5 0 0 1 1.8 9.7 M8.5 12h2 M3.5 3.5l17 17",
           Kind::Stroke}},
         {}},
        {"history",
         {{"M4.5 12a7.5 7.5 0 1 0 2.2-5.3 M4 4.5v3.5h3.5 M12 8v4.5l3 2", Kind::Stroke}},
         {}},
        {"devices_other",
         {{"M3.5 6c0-.8.7-1.5 1.5-1.5h14c.8 0 1.5.7 1.5 1.5 M3.5 6v10h8 M14.5 9.5h5c.6 0 1 .4 1 "
           "1v8c0 .6-.4 1-1 1h-5c-.6 0-1-.4-1-1v-8c0-.6.4-1 1-1z",
           Kind::Stroke},
          {"M2 17.5h9.5v2H2z", Kind::Fill}},
         {}},
        {"stop", {{"M6.5 6.5h11v11h-11z", Kind::Fill}}, {}},
        {"volume_up",
         {{kSpeaker, Kind::Both, 1.5},
          {"M15 9a4 4 0 0 1 0 6 M17.5 6.5a7.5 7.5 0 0 1 0 11", Kind::Stroke}},
         {}},
        {"volume_down", {{kSpeaker, Kind::Both, 1.5}, {"M15 9a4 4 0 0 1 0 6", Kind::Stroke}}, {}},
        {"volume_off",
         {{kSpeaker, Kind::Both, 1.5}, {"M15.5 9.5l5 5 M20.5 9.5l-5 5", Kind::Stroke}},
         {}},
        {"keyboard",
         {{"M4 6.5h16c.8 0 1.5.7 1.5 1.5v8c0 .8-.7 1.5-1.5 1.5H4c-.8 0-1.5-.7-1.5-1.5V8c0-.8.7-1.5 "
           "1.5-1.5z",
           Kind::Stroke, 1.6},
          {"M6 9.5h2v2H6z M9.5 9.5h2v2h-2z M13 9.5h2v2h-2z M16.5 9.5h2v2h-2z M8 13.5h8v1.5H8z",
           Kind::Fill}},
         {}},
        {"headphones",
         {{"M4 17v-5a8 8 0 0 1 16 0v5", Kind::Stroke},
          {"M3.5 14.5c0-.8.7-1.5 1.5-1.5h2v7H5c-.8 0-1.5-.7-1.5-1.5z "
           "M17 13h2c.8 0 1.5.7 1.5 1.5v4c0 .8-.7 1.5-1.5 1.5h-2z",
           Kind::Both, 1.5}},
         {}},
        {"keyboard_arrow_down", {{"M6 9.5l6 6l6-6", Kind::Stroke}}, {}},
        {"lyrics",
         {{"M5.5 4.5h13c1.1 0 2 .9 2 2v8c0 1.1-.9 2-2 2H10l-4 3.5v-3.5h-.5c-1.1 0-2-.9-2-2v-8c0-1.1"
           ".9-2 2-2z M8 9h8 M8 12.5h5",
           Kind::Stroke}},
         {}},
        {"more_vert",
         {{"M12 4a1.9 1.9 0 1 0 0 3.8a1.9 1.9 0 1 0 0-3.8z M12 10.1a1.9 1.9 0 1 0 0 3.8a1.9 1.9 0 "
           "1 0 0-3.8z M12 16.2a1.9 1.9 0 1 0 0 3.8a1.9 1.9 0 1 0 0-3.8z",
           Kind::Fill}},
         {}},
        {"arrow_back", {{"M20 12H5 M11 5.5L4.5 12l6.5 6.5", Kind::Stroke}}, {}},
        {"close", {{"M6 6l12 12 M18 6L6 18", Kind::Stroke}}, {}},
        {"chevron_right", {{"M9.5 6l6 6l-6 6", Kind::Stroke}}, {}},
        {"person_pin",
         {{"M12 21.5l-3-3H6.5c-1.1 0-2-.9-2-2V5c0-1.1.9-2 2-2h11c1.1 0 2 .9 2 2v11.5c0 1.1-.9 2-2 "
           "2H15z",
           Kind::Stroke},
          {"M12 6a2.3 2.3 0 1 0 0 4.6a2.3 2.3 0 1 0 0-4.6z", Kind::Both, 1.5},
          {"M7.8 15.5c.4-2 2.2-3.2 4.2-3.2s3.8 1.2 4.2 3.2", Kind::Stroke, 1.6}},
         {}},
        {"dns",
         {{"M4.5 4h15v6.5h-15z M4.5 13.5h15V20h-15z", Kind::Stroke},
          {"M7 6.3h2v2H7z M7 15.8h2v2H7z", Kind::Fill}},
         {}},
        {"light_mode",
         {{"M12 8a4 4 0 1 0 0 8a4 4 0 1 0 0-8z", Kind::Both},
          {"M12 2v2.5 M12 19.5V22 M2 12h2.5 M19.5 12H22 M4.9 4.9l1.8 1.8 M17.3 17.3l1.8 1.8 "
           "M4.9 19.1l1.8-1.8 M17.3 6.7l1.8-1.8",
           Kind::Stroke}},
         {}},
        {"dark_mode",
         {{"M20 14.5A8.5 8.5 0 0 1 9.5 4a8.5 8.5 0 1 0 10.5 10.5z", Kind::Both, 1.8}},
         {}},
        {"brightness_auto",
         {{kCircle9, Kind::Stroke}, {"M8.7 16.5L12 7.5l3.3 9 M9.8 13.6h4.4", Kind::Stroke, 1.8}},
         {}},
        {"system_update",
         {{"M7 2.5h10c1.1 0 2 .9 2 2v15c0 1.1-.9 2-2 2H7c-1.1 0-2-.9-2-2v-15c0-1.1.9-2 2-2z",
           Kind::Stroke},
          {"M12 7v8 M8.8 12l3.2 3.2l3.2-3.2", Kind::Stroke, 1.8}},
         {}},
        {"info", {{kCircle9, Kind::Stroke}, {kInfoMarks, Kind::Fill}}, {}},
        {"info_outline", {{kCircle9, Kind::Stroke}, {kInfoMarks, Kind::Fill}}, {}},
        {"check", {{"M5 12.5l4.5 4.5L19 7.5", Kind::Stroke, 2.6}}, {}},
        {"music_note", {{kNoteHead, Kind::Fill}, {kNoteStem, Kind::Stroke}}, {}},
        {"music_off",
         {{kNoteHead, Kind::Fill}, {kNoteStem, Kind::Stroke}, {kSlash, Kind::Stroke}},
         {}},
        {"album",
         {{"M12 2.5a9.5 9.5 0 1 0 0 19a9.5 9.5 0 1 0 0-19z "
           "M12 9.5a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5z",
           Kind::EvenOdd}},
         {}},
        {"album_outline",
         {{kCircle9, Kind::Stroke}, {"M12 10a2 2 0 1 0 0 4a2 2 0 1 0 0-4z", Kind::Both, 1.5}},
         {}},
        {"cloud_off",
         {{"M7 18.5h10.5a4 4 0 0 0 .6-7.95A6 6 0 0 0 6.6 9.1A4.7 4.7 0 0 0 7 18.5z", Kind::Stroke,
           1.8},
          {kSlash, Kind::Stroke}},
         {}},
        {"auto_awesome",
         {{"M10 4L11.6 8.9L16.5 10.5L11.6 12.1L10 17L8.4 12.1L3.5 10.5L8.4 8.9z "
           "M18 2.5l.8 1.7l1.7.8l-1.7.8l-.8 1.7l-.8-1.7l-1.7-.8l1.7-.8z "
           "M18 15.5l.8 1.7l1.7.8l-1.7.8l-.8 1.7l-.8-1.7l-1.7-.8l1.7-.8z",
           Kind::Fill}},
         {}},
        {"travel_explore",
         {{"M10 3a7 7 0 1 0 0 14a7 7 0 1 0 0-14z M3 10h14 "
           "M10 3c-1.9 1.9-2.8 4.3-2.8 7s.9 5.1 2.8 7 M10 3c1.9 1.9 2.8 4.3 2.8 7",
           Kind::Stroke, 1.6},
          {"M16.5 13.5a3 3 0 1 0 0 6a3 3 0 1 0 0-6z M18.6 18.6L21 21", Kind::Stroke}},
         {}},
        {"group",
         {{"M9 5a3 3 0 1 0 0 6a3 3 0 1 0 0-6z M3 19.5c0-3.1 2.7-5.2 6-5.2s6 2.1 6 5.2z",
           Kind::Stroke},
          {"M15.5 5.2a2.8 2.8 0 1 1 0 5.6 M17.2 14.4c2.3.5 3.8 2.2 3.8 5.1h-2.5", Kind::Stroke,
           1.6}},
         {}},
        {"remove_circle_outline", {{kCircle9, Kind::Stroke}, {"M8 12h8", Kind::Stroke}}, {}},
        {"add", {{"M12 5v14 M5 12h14", Kind::Stroke}}, {}},
        {"edit", {{"M4 20v-4L15 5l4 4L8 20z M12.5 7.5l4 4", Kind::Stroke, 1.8}}, {}},
        {"delete",
         {{"M4 6.5h16 M9.5 6.5v-2h5v2 M6 6.5l1 13.5h10l1-13.5 M10 10.5v6 M14 10.5v6", Kind::Stroke,
           1.8}},
         {}},
        {"library_music",
         {{"M4 7v12.5c0 .3.2.5.5.5H17 M8 3.5h11.5c.3 0 .5.2.5.5v11.5c0 .3-.2.5-.5.5H8c-.3 "
           "0-.5-.2-.5-.5V4c0-.3.2-.5.5-.5z",
           Kind::Stroke, 1.8},
          {"M12.5 11a1.8 1.8 0 1 0 0 3.6a1.8 1.8 0 1 0 0-3.6z", Kind::Fill},
          {"M14.3 12.8V6.5h2.7", Kind::Stroke, 1.6}},
         {}},
        {"playlist_add", {{kListLines, Kind::Stroke}, {"M17.5 13v7 M14 16.5h7", Kind::Stroke}}, {}},
        {"queue_music",
         {{kListLines, Kind::Stroke},
          {"M15 15.5a2 2 0 1 0 0 4a2 2 0 1 0 0-4z", Kind::Fill},
          {"M17 17.5V8.5h3", Kind::Stroke, 1.8}},
         {}},
        {"check_box",
         {{"M5 3.5h14c.8 0 1.5.7 1.5 1.5v14c0 .8-.7 1.5-1.5 1.5H5c-.8 "
           "0-1.5-.7-1.5-1.5V5c0-.8.7-1.5 "
           "1.5-1.5z M10.2 16.4L5.9 12.1L7.3 10.7L10.2 13.6L16.7 7.1L18.1 8.5z",
           Kind::EvenOdd}},
         {}},
        {"check_box_outline_blank", {{kRoundedSquare, Kind::Stroke}}, {}},
        {"logout",
         {{"M10 4.5H6c-1.1 0-2 .9-2 2v11c0 1.1.9 2 2 2h4 M15 8l4 4l-4 4 M19 12H9.5", Kind::Stroke}},
         {}},
    };
    return all;
}

// Goes through the table in order and compares the full name, case included, so `Home` does not
// find `home`. Returns null for an unknown name, which each caller has to check before use.
const IconShape* find(const QString& name) {
    for (const auto& shape : shapes()) {
        if (name == QLatin1String(shape.name)) {
            return &shape;
        }
    }
    return nullptr;
}

}  // namespace

// Gives the parts in table order, so that a view painting them one after another puts later parts
// over earlier ones. An unknown name gives an empty list; a known one never does, as each entry
// has at least one outlined part.
QVariantList IconLibrary::parts(const QString& name, bool filled) const {
    QVariantList out;
    const IconShape* shape = find(name);
    if (!shape) {
        return out;
    }
    // Asking for the filled form of an icon without one falls back to the outlined parts: `play`
    // gives the same list either way, while `home` switches from a stroked house to one that is
    // stroked and filled.
    const auto& parts = filled && !shape->filled.empty() ? shape->filled : shape->outlined;
    for (const auto& part : parts) {
        // The four kinds become independent flags. Both sets stroke and fill, while EvenOdd sets
        // fill and evenOdd but not stroke.
        const bool stroke = part.kind == Kind::Stroke || part.kind == Kind::Both;
        const bool fill = part.kind != Kind::Stroke;
        // The keys are the contract with the QML side, which reads them by name. `width` is there
        // for parts without a stroke too, and means nothing for them.
        out.append(QVariantMap{{QStringLiteral("d"), QString::fromLatin1(part.d)},
                               {QStringLiteral("stroke"), stroke},
                               {QStringLiteral("fill"), fill},
                               {QStringLiteral("evenOdd"), part.kind == Kind::EvenOdd},
                               {QStringLiteral("width"), part.width}});
    }
    return out;
}

bool IconLibrary::has(const QString& name) const {
    return find(name) != nullptr;
}

// False for an unknown name as well as for an icon with a single form; has() tells the two apart.
// `heart` gives true, `pause` false.
bool IconLibrary::hasFilledForm(const QString& name) const {
    const IconShape* shape = find(name);
    return shape && !shape->filled.empty();
}

// Builds a new list on each call, in table order and not sorted.
QStringList IconLibrary::names() {
    QStringList out;
    for (const auto& shape : shapes()) {
        out.append(QString::fromLatin1(shape.name));
    }
    return out;
}

}  // namespace vorelune
