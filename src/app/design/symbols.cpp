/*
 * Translates the symbol names used by the views into glyphs of an icon font and loads that font.
 * The names live in a constant table that is searched by halving, and a compile-time check guards
 * the order this search depends on. A name passes from text() through codepoint() to a table
 * entry, with one fallback name tried when the first lookup finds nothing. The resulting character
 * lies in Unicode's private use area, so it shows the intended picture only when drawn in the
 * family that fontFamily() returns. That family name is the one piece of run-time state, worked
 * out on the first call and then kept.
 */
#include "app/design/symbols.h"

#include <algorithm>
#include <array>

#include <QFontDatabase>
#include <QStringList>

namespace quorvane::app::Symbols {

namespace {

// Each symbol name the views use and the Material Icons glyph that shows the same thing.
constexpr std::array kEntries = std::to_array<Entry>({
    {"app.fill", 0xe5c3},                                     // apps
    {"archivebox.fill", 0xe1a1},                              // inventory_2
    {"arrow.3.trianglepath", 0xe627},                         // sync
    {"arrow.clockwise", 0xe5d5},                              // refresh
    {"arrow.counterclockwise", 0xe042},                       // replay
    {"arrow.down.backward.and.arrow.up.forward", 0xf1ce},     // open_in_full
    {"arrow.down.circle.fill", 0xf181},                       // arrow_circle_down
    {"arrow.down.to.line.compact", 0xf090},                   // download
    {"arrow.left.arrow.right", 0xe915},                       // compare_arrows
    {"arrow.left.circle.fill", 0xeaa7},                       // arrow_circle_left
    {"arrow.right.circle.fill", 0xeaaa},                      // arrow_circle_right
    {"arrow.triangle.2.circlepath", 0xe627},                  // sync
    {"arrow.triangle.turn.up.right.circle", 0xe15a},          // redo
    {"arrow.up.forward.app", 0xe89e},                         // open_in_new
    {"chart.pie", 0xe6c4},                                    // pie_chart
    {"checkmark", 0xe5ca},                                    // check
    {"checkmark.circle", 0xe92d},                             // check_circle_outline
    {"checkmark.circle.fill", 0xe86c},                        // check_circle
    {"checkmark.seal.fill", 0xef76},                          // verified
    {"checkmark.shield", 0xf013},                             // gpp_good
    {"checkmark.shield.fill", 0xe8e8},                        // verified_user
    {"checkmark.square.fill", 0xe834},                        // check_box
    {"chevron.down", 0xe5cf},                                 // expand_more
    {"chevron.left.forwardslash.chevron.right", 0xe86f},      // code
    {"chevron.right", 0xe5cc},                                // chevron_right
    {"chevron.up.chevron.down", 0xe5d7},                      // unfold_more
    {"circle", 0xe836},                                       // radio_button_unchecked
    {"circle.dashed", 0xe836},                                // radio_button_unchecked
    {"circle.fill", 0xef4a},                                  // circle
    {"circle.lefthalf.filled", 0xeb37},                       // contrast
    {"clock.arrow.circlepath", 0xe889},                       // history
    {"doc", 0xe24d},                                          // insert_drive_file
    {"doc.fill", 0xe24d},                                     // insert_drive_file
    {"doc.on.doc", 0xe14d},                                   // content_copy
    {"doc.on.doc.fill", 0xe173},                              // file_copy
    {"doc.questionmark", 0xf1c0},                             // help_center
    {"doc.text.fill", 0xe873},                                // description
    {"doc.text.magnifyingglass", 0xe880},                     // find_in_page
    {"ellipsis", 0xe5d3},                                     // more_horiz
    {"equal.circle", 0xe25d},                                 // drag_handle
    {"equal.circle.fill", 0xe25d},                            // drag_handle
    {"exclamationmark.magnifyingglass", 0xf02f},              // manage_search
    {"exclamationmark.triangle", 0xf083},                     // warning_amber
    {"exclamationmark.triangle.fill", 0xe002},                // warning
    {"externaldrive", 0xe623},                                // sd_storage
    {"externaldrive.fill", 0xe1db},                           // storage
    {"eye", 0xe8f4},                                          // visibility
    {"film.fill", 0xe02c},                                    // movie
    {"film.stack", 0xe04a},                                   // video_library
    {"folder", 0xe2c7},                                       // folder
    {"folder.badge.minus", 0xeb34},                           // folder_delete
    {"folder.badge.plus", 0xe2cc},                            // create_new_folder
    {"folder.badge.questionmark", 0xf1c9},                    // rule_folder
    {"folder.fill", 0xe2c7},                                  // folder
    {"folder.fill.badge.questionmark", 0xf1c9},               // rule_folder
    {"folder.on.folder", 0xebbd},                             // folder_copy
    {"gearshape", 0xe8b8},                                    // settings
    {"gearshape.fill", 0xe8b8},                               // settings
    {"hammer", 0xea3c},                                       // construction
    {"hand.raised.fill", 0xe925},                             // pan_tool
    {"internaldrive", 0xe1db},                                // storage
    {"key", 0xe0da},                                          // vpn_key
    {"laptopcomputer", 0xe31e},                               // laptop
    {"lightbulb", 0xe0f0},                                    // lightbulb
    {"line.3.horizontal.decrease", 0xe152},                   // filter_list
    {"link", 0xe157},                                         // link
    {"lock.shield", 0xe32a},                                  // security
    {"lock.trianglebadge.exclamationmark.fill", 0xf014},      // gpp_maybe
    {"memorychip", 0xe322},                                   // memory
    {"minus.circle.fill", 0xe15c},                            // remove_circle
    {"minus.magnifyingglass", 0xe900},                        // zoom_out
    {"moon.stars.fill", 0xe51c},                              // dark_mode
    {"music.note", 0xe405},                                   // music_note
    {"paintpalette", 0xe40a},                                 // palette
    {"pause.circle.fill", 0xe1a2},                            // pause_circle
    {"photo.fill", 0xe410},                                   // photo
    {"plus.circle.fill", 0xe147},                             // add_circle
    {"plus.magnifyingglass", 0xe8ff},                         // zoom_in
    {"plusminus.circle.fill", 0xe3ca},                        // exposure
    {"point.3.connected.trianglepath.dotted", 0xe80d},        // share
    {"point.3.filled.connected.trianglepath.dotted", 0xe9f4}, // hub
    {"questionmark.circle", 0xe8fd},                          // help_outline
    {"rectangle.split.2x1", 0xe949},                          // vertical_split
    {"rectangle.split.2x2", 0xe9b0},                          // grid_view
    {"ruler", 0xe41c},                                        // straighten
    {"scope", 0xe8e1},                                        // track_changes
    {"shippingbox", 0xe1a1},                                  // inventory_2
    {"shippingbox.fill", 0xe179},                             // inventory
    {"sidebar.left", 0xe9bd},                                 // menu_open
    {"sidebar.right", 0xf114},                                // view_sidebar
    {"slider.horizontal.3", 0xe429},                          // tune
    {"snowflake", 0xeb3b},                                    // ac_unit
    {"sparkles", 0xe65f},                                     // auto_awesome
    {"square", 0xe835},                                       // check_box_outline_blank
    {"square.dashed", 0xe3c2},                                // crop_free
    {"square.grid.3x3", 0xe3ec},                              // grid_on
    {"square.grid.3x3.square", 0xf016},                       // grid_4x4
    {"square.grid.3x3.topleft.filled", 0xe660},               // auto_awesome_mosaic
    {"square.on.square", 0xe3e0},                             // filter_none
    {"square.stack.3d.down.right", 0xe53b},                   // layers
    {"sun.max.fill", 0xe518},                                 // light_mode
    {"swatchpalette", 0xe3b7},                                // color_lens
    {"textformat", 0xe262},                                   // text_fields
    {"trash", 0xe872},                                        // delete
    {"trash.slash", 0xe14b},                                  // block
    {"xmark", 0xe5cd},                                        // close
    {"xmark.circle.fill", 0xe5c9},                            // cancel
});

// Demands strictly rising names, so a repeated name fails just like a misplaced one; the search
// would find only the first of two equal entries. Names compare character by character: a name
// stands before its own extensions ("circle" before "circle.dashed"), and a dot sorts before
// digits and letters. A new entry has to go to its place in this order, not to the end of the
// table.
constexpr bool sortedByName() {
    // Starts at 1 because each entry is compared with the one before it.
    for (std::size_t i = 1; i < kEntries.size(); ++i) {
        if (!(kEntries[i - 1].name < kEntries[i].name)) return false;
    }
    return true;
}
// Stops the build instead of letting lookups go wrong: with an entry out of place, the search
// could turn away from a name that is in the table, and that symbol would draw as the fallback.
static_assert(sortedByName(), "the symbol table is looked up by binary search");

} // namespace

// A view of the table itself, not a copy; the table has static storage, so the span stays valid
// for the whole run. A glyph does not identify an entry, since several names can share one: "doc"
// and "doc.fill" both hold 0xe24d.
std::span<const Entry> all() noexcept { return kEntries; }

// Matches whole names only and respects case. An empty name lands on the first entry, differs from
// it and so counts as not mapped.
std::optional<char32_t> codepoint(std::string_view name) noexcept {
    // Finds the first entry whose name is not less than the wanted one: the match itself, or the
    // place where it would be inserted. The comparator takes the entry first and the name second
    // because lower_bound calls it in that order.
    const auto found = std::lower_bound(kEntries.begin(), kEntries.end(), name,
                                        [](const Entry& e, std::string_view n) { return e.name < n; });
    // The end test has to come first, since a name behind the last entry, such as "zoom", yields
    // end(), which must not be dereferenced. The name test then rejects near misses: "folder.open"
    // sorts after "folder.on.folder", so the search stops at "gearshape", which is not the wanted
    // name.
    if (found == kEntries.end() || found->name != name) return std::nullopt;
    return found->codepoint;
}

// "eye" gives the single character U+E8F4; a name that is not in the table gives U+E8FD, the entry
// of "questionmark.circle". A caller that must tell the two cases apart has to ask codepoint()
// instead.
QString text(std::string_view name) {
    // A name without a glyph still shows that something stands there.
    const auto glyph = codepoint(name) ? codepoint(name) : codepoint(kUnmappedSymbol);
    // Comes into play only if kUnmappedSymbol loses its own table entry. The compile-time check
    // covers the order of the names, not the presence of this one, so removing it would turn
    // unknown symbols into empty text without any error.
    if (!glyph) return {};
    const char32_t one[1] = {*glyph};
    // The length is passed because the array has no closing zero; without it fromUcs4 would read
    // on in search of one.
    return QString::fromUcs4(one, 1);
}

QString fontFamily() {
    // A function-local static: the lambda runs on the first call only, even if several threads
    // arrive together. Its result is kept whatever it is, so a failed load is not tried again and
    // the family stays empty for the rest of the run.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontResource));
        // addApplicationFont reports a failure as -1, while 0 is a valid id, hence the test for
        // less than zero.
        if (id < 0) return QString();
        // The family is read from the loaded font, not written down here, so it cannot drift from
        // the file. A font may report several families; the first is taken.
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.front();
    }();
    return family;
}

} // namespace quorvane::app::Symbols
